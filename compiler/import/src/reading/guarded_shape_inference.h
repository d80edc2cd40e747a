// onnx shape inference over a model, refusing what would crash it.
#pragma once

#include <onnx/onnx_pb.h>

#include <string>

// The first convolution whose weights and input differ in rank.
struct rank_mismatch {
  std::string op_type;  // "" when there is none
  int input_rank = -1, weight_rank = -1;
  // The node, as refusals name it; "" when it cannot be told.
  std::string origin;
};

// Infers shapes like onnx::shape_inference::InferShapes, leniently where
// inferred and declared shapes differ, and returns the first convolution
// whose weights and input differ in rank (those are left uninferred).
// Throws model_refusal when an operator's own inference finds its node
// invalid.
rank_mismatch InferShapesRefusingRankMismatches(onnx::ModelProto& model);

// What a convolution whose weights and input differ in rank breaks.
std::string RankMismatchRule(const rank_mismatch& mismatch);
