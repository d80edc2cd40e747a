#pragma once

// Readers of one validated record's constant operands, each for the
// operators that have such operands.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <string>

#include "onnx_node.h"
#include "state/float_arena.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"

// A record while its constants are read: the graph node it was made from,
// where its constants are found, where converted floats go and where
// refusals are reported.
struct record_constants {
  onnx_node& record;
  const onnx::NodeProto& node;
  const graph_lookup& graph;
  float_arena& buffers;
  reader_message& message;

  // ReadFloatTensor into this record's buffers and message.
  std::int32_t ReadFloats(const onnx::TensorProto& tensor, const float*& data,
                          std::int32_t& count) const;
};

// Float data of `constant`, the value of the operand `tensor`, for a record
// field; a constant of another type is refused with `type_error`.
std::int32_t ReadFloatConstant(const record_constants& r, const onnx::TensorProto& constant,
                               const std::string& tensor, const char* type_error,
                               const float*& data, std::int32_t& count);

// Float data of a named constant for a record field, as ReadFloatConstant.
// No name, or "NONE", reads nothing.
std::int32_t ReadNamedFloats(const record_constants& r, const std::string& tensor,
                             const char* type_error, const float*& data, std::int32_t& count);

// An element-wise operator's constant operand, and the bias and slope that
// fused into it; `node_dims` are the tensors its graph node knows.
std::int32_t ReadElementWiseConstants(const record_constants& r, const std::string& fusion_text,
                                      const tensor_dims_map& node_dims);
// Lays a constant that ONNX broadcasts along rows or columns of `operand`
// out in a form the compilers take.
std::int32_t SpreadElementWiseConstant(const record_constants& r, const tensor_dims& operand);
std::int32_t ReadSliceInputs(const record_constants& r, const tensor_dims_map& all_dims);
std::int32_t ReadResizeInputs(const record_constants& r);
std::int32_t ReadLstmInputs(const record_constants& r);
std::int32_t ReadLayerWeights(const record_constants& r, const std::string& fusion_text);
// Folds Gemm's alpha and beta into its weights and bias and spreads a
// single bias value over the outputs.
std::int32_t ApplyGemmFactors(const record_constants& r);
std::int32_t FoldStandaloneBatchNorm(const record_constants& r);
std::int32_t ExpandScalar(const record_constants& r);
