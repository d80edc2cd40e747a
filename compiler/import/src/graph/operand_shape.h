#pragma once

// How a record's result lies on a board, the one answer every pass that
// reads an operand's layout asks for.

#include <cstdint>
#include <optional>
#include <vector>

#include "onnx_node.h"

struct operand_shape {
  std::int32_t channels = 0, height = 0, width = 0;
};

// A dense layer's result is one pixel of many channels, whatever its ONNX
// shape says; any other record's result lies as its output sizes say.
operand_shape OperandShape(const onnx_node& record);

// Kinds whose result has their first operand's shape and lies as it does.
bool LiesAsItsOperand(std::int32_t type);

// The operand a validated record names in its sources: the result of the
// validated record at that position, or the network input whose ordinal it
// complements, laid out as its last three dims say. Nothing for an input
// of fewer than two dims, which a record reads in its own way.
std::optional<operand_shape> SourceShape(std::int32_t source,
                                         const std::vector<onnx_node>& validated,
                                         const network_info& network);
