/*
 * Supplies the arithmetic and lookups the header checks share: spans of strided lines, tests that
 * a run of floats lies inside a window range, and a function header found through its part's
 * header table. GatheredFloats gives ddr::GatheredFloats a header lookup for one function number
 * across the parts.
 */
#include "model_check_model.h"

namespace kova::model_check {

std::uint64_t LinesFloats(std::uint64_t lines, std::uint64_t step, std::uint64_t line_floats) {
  if (lines == 0 || line_floats == 0) return 0;
  return Add(Multiply(lines - 1, step), line_floats);
}

bool Range::Holds(std::uint64_t address, std::uint64_t floats) const {
  const std::uint64_t bytes = Multiply(floats, sizeof(float));
  // Testing address <= end first keeps end - address from wrapping, and a saturated byte count
  // fails against any window.
  return address >= begin && address <= end && bytes <= end - address;
}

bool Range::HoldsShifted(std::uint64_t address, std::int64_t shift, std::uint64_t floats) const {
  // Window offsets and i32 shifts stay far from the limits of i64.
  if (address > end) return false;
  const std::int64_t start =
      static_cast<std::int64_t>(address) + shift * static_cast<std::int64_t>(sizeof(float));
  return start >= 0 && Holds(static_cast<std::uint64_t>(start), floats);
}

bool ConstantFits(const Model& model, std::uint64_t address, std::uint64_t floats) {
  return model.constants.Holds(address, floats);
}

bool OptionalConstantFits(const Model& model, std::uint64_t address, std::uint64_t floats) {
  return address == 0 || ConstantFits(model, address, floats);
}

const ddr::FuncHeader& Model::Header(std::uint32_t unit, std::uint32_t number) const {
  const ddr::ModelHeader& part = *parts[unit].header;
  // Table entries include MODEL_HEADER_OFFSET; subtracting it gives the offset from this part's
  // header.
  const std::uint64_t offset = part.func_header_table[number].item_address - MODEL_HEADER_OFFSET;
  return *reinterpret_cast<const ddr::FuncHeader*>(reinterpret_cast<const std::uint8_t*>(&part) +
                                                   offset);
}

std::uint64_t Model::GatheredFloats(std::uint32_t unit, std::uint32_t number) const {
  const auto header_of = [&](std::uint32_t k) -> const ddr::FuncHeader& {
    // A multi-unit model reads unit k's header of the same function; otherwise every k maps to
    // `unit`.
    return Header(is_multi_unit ? k : unit, number);
  };
  return ddr::GatheredFloats(header_of, is_multi_unit);
}

}  // namespace kova::model_check
