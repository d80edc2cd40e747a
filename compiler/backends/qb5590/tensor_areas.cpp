#include "qb5590/tensor_areas.h"

#include <algorithm>
#include <utility>

#include <kova/function_footprint.h>
#include <kova/function_operands.h>
#include <kova/gathered_size.h>

#include "qb5590/format_rules.h"

namespace kova::qb5590 {
namespace {

// Floats of room for what the cluster program gathers of this function
// from all units (at least what it gathers).
std::uint64_t GatheredSize(const UnitModels& units, std::uint32_t number) {
  const ddr::FuncHeader* header = units.Function(0, number);
  std::uint64_t whole =
      std::uint64_t{header->side_height} * header->side_width * header->aligned_channels;
  if (!units.multi_unit) return whole;
  // Room for every unit's share, each of even length, also where the units
  // hold the same rows and the clusters gather only one copy (a one-row
  // tensor, a flatten): compiled images are laid out with this room.
  std::uint64_t shares = 0;
  for (std::uint32_t unit = 0; unit < units.count(); ++unit) {
    shares += RoundUpEven(ddr::ShareFloats(*units.Function(unit, number)));
  }
  return std::max(whole, shares);
}

std::uint64_t UnalignedAreaWords(const UnitModels& units, const BufferLives& lives,
                                 std::uint32_t number, std::uint64_t* output_copy_offset) {
  const ddr::FuncHeader* f = units.Function(0, number);
  const ddr::FuncHeader* p = units.Function(0, f->input);
  *output_copy_offset = 0;
  const std::uint64_t ac = f->aligned_channels;
  // A gathered operand gets room for every unit's share (GatheredSize).
  const std::uint64_t gathered = ddr::GathersOperandBehindBuffer(f->type, units.multi_unit)
                                     ? GatheredSize(units, f->input)
                                     : 0;
  const std::uint64_t size = ddr::WorkingFloats(*f, *p, units.multi_unit, gathered);

  const bool has_output_copy = lives.unread[number] || f->is_last;
  if (f->type == ddr::initialization && f->substrate_width != f->side_width) {
    // The host writes the input compactly behind the buffer; the output
    // copy of an input, if any, is the same compact rows.
    if (has_output_copy) *output_copy_offset = size;
    return size + std::uint64_t{f->side_height} * f->side_width * ac;
  }
  if (has_output_copy) {
    *output_copy_offset = size;
    return size + GatheredSize(units, number);
  }
  return size;
}

}  // namespace

BufferLives LivesOf(const UnitModels& units) {
  const std::uint32_t count = units.headers[0]->functions;
  const auto header_of = [&](std::uint32_t number) -> const ddr::FuncHeader& {
    return *units.Function(0, number);
  };
  std::vector<std::uint32_t> last_reader = ddr::LastReaders(count, header_of);
  BufferLives lives;
  lives.unread.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) lives.unread[i] = last_reader[i] == count;
  // Every output copy lies behind its buffer: a result the host reads
  // lives to the end.
  lives.last_use = ddr::LastUses(std::move(last_reader), header_of, [&](std::uint32_t number) {
    return units.Function(0, number)->is_last;
  });
  return lives;
}

std::uint64_t AreaWords(const UnitModels& units, const BufferLives& lives, std::uint32_t number,
                        std::uint64_t* output_copy_offset) {
  return RoundUpEven(UnalignedAreaWords(units, lives, number, output_copy_offset));
}

}  // namespace kova::qb5590
