#pragma once

// One row per layer_type: the name node messages print, whether a back end
// translates records of the kind (the validated list keeps them), and
// whether its result lies on the board as its first operand does
// (validation gives its record the operand's layout). A new kind gets its
// row here beside its number in onnx_node.h. The element-wise kinds of one
// operand that the gate lets through lie as their operand already, so a
// back end can start translating one without an edit here; their names
// stay empty, and such a back end names them in its own messages.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "onnx_node.h"

struct layer_type_row {
  layer_type type;
  const char* name;  // "" for a kind the messages give no name
  bool kept;
  bool lies_as_its_operand;
};

// In layer_type order.
inline constexpr layer_type_row kLayerTypes[] = {
    {UNKNOWN, "UNKNOWN", false, false},
    {CONV, "CONV", true, false},
    {DENSE, "DENSE", true, false},
    {RELU, "RELU", false, false},
    {CONCAT, "CONCAT", true, false},
    {MAXPOOL, "MAXPOOL", true, false},
    {AVERAGEPOOL, "AVERAGEPOOL", true, false},
    {GLOBALAVERAGEPOOL, "GLOBALAVERAGEPOOL", true, false},
    {DROPOUT, "DROPOUT", false, false},
    {ADD, "ADD", true, false},
    {SUB, "SUB", true, false},
    {RESHAPE, "RESHAPE", true, false},
    {SOFTMAX, "SOFTMAX", false, false},
    {LRN, "LRN", false, false},
    {BATCH_NORM, "BATCH_NORM", false, false},
    {UPSAMPLE, "UPSAMPLE", true, false},
    {REORG, "REORG", false, false},
    {ADD_CONST, "ADD_CONST", false, false},
    {MUL_CONST, "MUL_CONST", false, false},
    {UNSQUEEZE, "UNSQUEEZE", false, false},
    {CAST, "CAST", false, false},
    {TRANSPOSE, "TRANSPOSE", true, false},
    {SQUEEZE, "SQUEEZE", false, false},
    {LSTM, "LSTM", true, false},
    {SCALE, "SCALE", true, true},
    {MATMUL, "MATMUL", true, false},
    {PAD, "PAD", false, false},
    {MUL, "MUL", true, false},
    {TYPE_DIV, "TYPE_DIV", true, false},
    {DIV_CONST, "DIV_CONST", false, false},
    {SUB_CONST, "SUB_CONST", false, false},
    {SLICE, "SLICE", true, false},
    {CONV_TRANSPOSE, "CONV_TRANSPOSE", true, false},
    {ABS, "ABS", true, true},
    {SIGMOID, "SIGMOID", true, true},
    {FLATTEN, "FLATTEN", true, false},
    {SHAPE, "", false, false},
    {ARGMAX, "", false, false},
    {ARGMIN, "", false, false},
    {RESIZE, "RESIZE", true, false},
    {EXP, "", true, true},
    {SQRT, "", true, true},
    {RECIPROCAL, "", true, true},
    {CEIL, "", true, true},
    {FLOOR, "", true, true},
    {NEG, "", true, true},
    {CLIP, "CLIP", true, true},
    {LOG, "", true, true},
    {POW, "", true, false},
};

constexpr bool LayerTypesAreInOrder() {
  for (std::size_t type = 0; type < std::size(kLayerTypes); ++type) {
    if (kLayerTypes[type].type != static_cast<std::int32_t>(type)) return false;
  }
  return true;
}
static_assert(std::size(kLayerTypes) == POW + 1 && LayerTypesAreInOrder(),
              "every layer_type has its row, at its own number");

// The kind's row; null for a number that is no layer_type.
constexpr const layer_type_row* FindLayerType(std::int32_t type) {
  return type >= 0 && type < std::ssize(kLayerTypes) ? &kLayerTypes[type] : nullptr;
}

// The kind's name in node messages; "" for kinds without one.
constexpr const char* LayerTypeName(std::int32_t type) {
  const layer_type_row* row = FindLayerType(type);
  return row != nullptr ? row->name : "";
}
