/*
 * Converts a Flatten node into one vector of the producer's height times width times channels
 * values. Only axis 0 is accepted. In multi-unit mode the producer must be a single row. Each
 * unit's header then gets the length of its own part and an aligned length from RoundUpEven.
 */
#include "qb5590/format_rules.h"
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertFlatten(const onnx_node& node, ddr::FuncHeader* base,
                                        std::uint8_t*&) {
  auto* header = static_cast<ddr::FlattenHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  // Only axis 0 of the node's own count is taken.
  FailIf(node.axis != 0, "Invalid axis value",
         "a Flatten joins channels, height and width (axis 1 of NCHW), and this one starts " +
             std::to_string(node.axis) + " axis(es) past the channels");
  CheckNoActivation(node);
  const ddr::FuncHeader* producer = Function(0, input);
  // Each cluster flattens only its own rows, and gathering them unit after
  // unit would not give the channel-major order of the whole tensor.
  FailIf(units->multi_unit && producer->side_height > 1,
         "Flatten of more than one row is not supported in multi-unit mode",
         "in multi-unit mode each unit holds a band of rows, so a Flatten takes one row, and "
         "this one " +
             std::to_string(producer->side_height) +
             ": compile single-unit, or pool to one row first");
  // The output is h*w*c channels over a 1x1 plane: a 7x7x64 producer gives 3136.
  FillShape(header, ddr::flatten, input,
            std::uint64_t{producer->side_height} * producer->side_width * producer->channels, 1, 1);
  ReplicateToUnits(header->number);
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    auto* own = static_cast<ddr::FlattenHeader*>(Function(unit, header->number));
    const ddr::FuncHeader* own_producer = Function(unit, input);
    // Uses the unit's producer height field, not side_height, so each unit counts only the rows it
    // holds.
    own->cluster_output_channels =
        own_producer->height * own_producer->side_width * own_producer->channels;
    own->cluster_output_aligned_channels =
        static_cast<std::uint32_t>(qb5590::RoundUpEven(own->cluster_output_channels));
  }
}

}  // namespace kova
