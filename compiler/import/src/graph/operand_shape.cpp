/*
 * Answers how an operand lies as channels, height and width. A record's shape comes from its
 * output sizes, except that a DENSE result is one pixel of many channels. A network input's shape
 * comes from its network_info sizes, and source numbers below zero name network inputs by their
 * complement.
 */
#include "graph/operand_shape.h"

#include "layer_types.h"

operand_shape OperandShape(const onnx_node& record) {
  if (record.type == DENSE) return {record.output_channels, 1, 1};
  return {record.output_channels, record.output_height, record.output_width};
}

bool LiesAsItsOperand(std::int32_t type) {
  const layer_type_row* row = FindLayerType(type);
  return row != nullptr && row->lies_as_its_operand;
}

std::optional<operand_shape> SourceShape(std::int32_t source,
                                         const std::vector<onnx_node>& validated,
                                         const network_info& network) {
  if (source >= 0) {
    if (source >= std::ssize(validated)) return std::nullopt;
    return OperandShape(validated[source]);
  }
  // The complement maps -1 to input 0 and -2 to input 1; anything beyond input_count gives
  // nothing.
  if (~source >= network.input_count) return std::nullopt;
  // The network information marks the sizes a shorter shape lacks as -1.
  const network_input_shape& input = network.inputs[~source];
  if (input.height < 0 || input.width < 0) return std::nullopt;
  return operand_shape{input.channels, input.height, input.width};
}
