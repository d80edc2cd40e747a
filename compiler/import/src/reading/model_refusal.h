// A model the reader refuses before translating it: malformed in a way
// onnx's checker lets through, or one that onnx's shape inference would
// crash on. LoadEx reports it as it reports the checker's own refusals.
#pragma once

#include <onnx/onnx_pb.h>

#include <stdexcept>
#include <string>

class model_refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Node 'name' (Conv)", or "Conv node writing 'y'" for a node without a name.
std::string NodeLabel(const onnx::NodeProto& node);
