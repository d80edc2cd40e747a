// onnx shape inference over a model, refusing what would crash it.
#pragma once

#include <onnx/onnx_pb.h>

#include <string>

// Infers shapes like onnx::shape_inference::InferShapes, leniently where
// inferred and declared shapes differ, and returns the operator name of the
// first convolution whose weights and input differ in rank (those are left
// uninferred); "" when none. Throws model_refusal when an operator's own
// inference finds its node invalid.
std::string InferShapesRefusingRankMismatches(onnx::ModelProto& model);
