/*
 * Turns a Concat of 2 to 32 tensors into a concatenation function: operand 0 is the input and the
 * rest are terms. The node's axis is mapped to the header's order, and the other axes must agree.
 * The joined axis adds up over all operands before FillShape sets the result's size. In multi-unit
 * mode, rows cannot be joined, and a channel join of Flatten results is left to unit 0 alone,
 * emptying the other units' copies.
 */
#include <string>

#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertConcatenation(const onnx_node& node, ddr::FuncHeader* base,
                                              std::uint8_t*&) {
  auto* header = static_cast<ddr::ConcatenationHeader*>(base);
  // The header holds at most 31 terms besides operand 0, hence the bound of 32 sources.
  if (node.sources_number < 2 || node.sources_number > 32 || node.axis < 0 || node.axis > 2) {
    Fail("Invalid input number",
         node.axis < 0 || node.axis > 2
             ? "a Concat joins channels, rows or columns, and this one's axis is beyond them"
             : "a Concat joins 2 to 32 tensors the board computes, and this one has " +
                   std::to_string(node.sources_number) +
                   ": operands computed from shapes (Shape, Gather, Unsqueeze ...) are not folded "
                   "into constants by the kit; give the sizes as constants, or export with "
                   "constant folding");
  }
  CheckNoActivation(node);
  const std::uint32_t terms = static_cast<std::uint32_t>(node.sources_number) - 1;
  const std::uint32_t input = Operand(node, 0);
  header->terms = terms;
  for (std::uint32_t i = 0; i < terms; ++i) {
    header->term[i] = Operand(node, static_cast<std::int32_t>(i) + 1);
  }
  // The reader's axes are channels, rows, columns; the header's rows,
  // columns, channels.
  header->axis = static_cast<std::uint32_t>((node.axis + 2) % 3);
  // Each cluster would join only its own rows, and the gathered result
  // would interleave the operands.
  FailIf(units->multi_unit && header->axis == 0,
         "Row concatenation is not supported in multi-unit mode",
         "in multi-unit mode each unit holds a band of rows, so a Concat joins channels or "
         "columns only, and this one joins rows: compile single-unit");

  const ddr::FuncHeader* first = Function(0, input);
  std::uint64_t height = first->side_height;
  std::uint64_t width = first->side_width;
  std::uint64_t channels = first->channels;
  // Indexed by the header's axis, for the refusal message.
  static constexpr const char* kJoined[3] = {"rows", "columns", "channels"};
  for (std::uint32_t i = 0; i < terms; ++i) {
    const ddr::FuncHeader* next = Function(0, header->term[i]);
    // The tensors joined agree in every other axis.
    const auto check = [&](bool differ, const char* reason) {
      if (!differ) return;
      Fail(reason, "a Concat of " + std::string(kJoined[header->axis]) +
                       " takes tensors alike in the other axes, and operand 0 has " +
                       qb5590::ShapeText(*first) + ", operand " + std::to_string(i + 1) + " " +
                       qb5590::ShapeText(*next));
    };
    switch (header->axis) {
      case 0:
        check(next->side_width != first->side_width, "Input width are not equals");
        check(next->channels != first->channels, "Input channels are not equals");
        // Joining rows adds heights, e.g. 4 and 6 rows give 10, with widths and channels alike.
        height += next->side_height;
        break;
      case 1:
        check(next->side_height != first->side_height, "Input height are not equals");
        check(next->channels != first->channels, "Input channels are not equals");
        width += next->side_width;
        break;
      default:
        check(next->side_height != first->side_height, "Input height are not equals");
        check(next->side_width != first->side_width, "Input width are not equals");
        channels += next->channels;
        break;
    }
  }
  FillShape(header, ddr::concatenation, input, channels, height, width);
  ReplicateToUnits(header->number);

  // Anything but a multi-unit channel join whose first operand is a Flatten is done at this point.
  if (!units->multi_unit || header->axis != 2 || first->type != ddr::flatten) return;
  for (std::uint32_t i = 0; i < terms; ++i) {
    FailIf(Function(0, header->term[i])->type != ddr::flatten,
           "Flatten mix concatenation is not supported",
           "in multi-unit mode unit 0 joins flattened vectors alone, so every operand of a "
           "Concat whose first operand is a Flatten is one too, and operand " +
               std::to_string(i + 1) + " is not: compile single-unit");
  }
  // Unit 0 joins the flattened vectors of all units alone.
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    ddr::FuncHeader* own = Function(unit, header->number);
    own->channels = own->aligned_channels = own->substrate_width = own->substrate_height = 0;
    own->side_height = own->height = own->side_width = 0;
  }
}

}  // namespace kova
