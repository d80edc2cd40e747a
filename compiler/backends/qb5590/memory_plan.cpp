// A buffer for every function's output in the window above the model: its
// size from the function's footprint, its life from the functions that read
// it; MemoryPlanner places them.

#include <algorithm>
#include <optional>
#include <utility>

#include <kova/function_footprint.h>
#include <kova/function_operands.h>
#include <kova/gathered_size.h>
#include <kova/memory_map.h>

#include "qb5590/format_rules.h"
#include "qb5590/loader.h"

namespace kova {

bool KOVA_QB5590_Loader::InitLiveness(std::uint8_t* base, std::uint64_t capacity) {
  const std::uint32_t count = units->headers[0]->functions;
  plan_base = base;
  const auto header_of = [&](std::uint32_t number) -> const ddr::FuncHeader& {
    return *Function(0, number);
  };
  std::vector<std::uint32_t> last_reader = ddr::LastReaders(count, header_of);
  unread.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) unread[i] = last_reader[i] == count;
  // Every output copy lies behind its buffer: a result the host reads
  // lives to the end.
  last_use = ddr::LastUses(std::move(last_reader), header_of,
                           [&](std::uint32_t number) { return Function(0, number)->is_last; });
  current = 0;
  planner.emplace(capacity, TotalAreaSize());
  return planner->reuses_buffers();
}

std::uint64_t KOVA_QB5590_Loader::GatheredSize(std::uint32_t number) const {
  const ddr::FuncHeader* header = Function(0, number);
  std::uint64_t whole =
      std::uint64_t{header->side_height} * header->side_width * header->aligned_channels;
  if (!units->multi_unit) return whole;
  // Room for every unit's share, each of even length, also where the units
  // hold the same rows and the clusters gather only one copy (a one-row
  // tensor, a flatten): compiled images are laid out with this room.
  std::uint64_t shares = 0;
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    shares += qb5590::RoundUpEven(ddr::ShareFloats(*Function(unit, number)));
  }
  return std::max(whole, shares);
}

std::uint64_t KOVA_QB5590_Loader::FunctionAreaSize(std::uint32_t number,
                                                   std::uint64_t* output_copy_offset) const {
  // Every area starts 8-byte aligned.
  return qb5590::RoundUpEven(UnalignedAreaSize(number, output_copy_offset));
}

std::uint64_t KOVA_QB5590_Loader::UnalignedAreaSize(std::uint32_t number,
                                                    std::uint64_t* output_copy_offset) const {
  const ddr::FuncHeader* f = Function(0, number);
  const ddr::FuncHeader* p = Function(0, f->input);
  *output_copy_offset = 0;
  const std::uint64_t ac = f->aligned_channels;
  // A gathered operand gets room for every unit's share (GatheredSize).
  const std::uint64_t gathered =
      ddr::GathersOperandBehindBuffer(f->type, units->multi_unit) ? GatheredSize(f->input) : 0;
  const std::uint64_t size = ddr::WorkingFloats(*f, *p, units->multi_unit, gathered);

  const bool has_output_copy = unread[number] || f->is_last;
  if (f->type == ddr::initialization && f->substrate_width != f->side_width) {
    // The host writes the input compactly behind the buffer; the output
    // copy of an input, if any, is the same compact rows.
    if (has_output_copy) *output_copy_offset = size;
    return size + std::uint64_t{f->side_height} * f->side_width * ac;
  }
  if (has_output_copy) {
    *output_copy_offset = size;
    return size + GatheredSize(number);
  }
  return size;
}

std::uint64_t KOVA_QB5590_Loader::TotalAreaSize() const {
  std::uint64_t total = 0;
  std::uint64_t unused;
  for (std::uint32_t i = 0; i < units->headers[0]->functions; ++i) {
    total += FunctionAreaSize(i, &unused);
  }
  return total;
}

std::uint8_t* KOVA_QB5590_Loader::AllocateArea(std::uint64_t words) {
  const std::optional<std::uint64_t> offset = planner->AddBuffer(words, current, last_use[current]);
  ThrowIf(!offset, 4, "Model is too big", "", -1);
  ++current;
  return plan_base + 4 * *offset;
}

void KOVA_QB5590_Loader::PlanTensorMemory(std::uint8_t* base) {
  const std::uint64_t capacity =
      static_cast<std::uint64_t>(units->bases[0] + SDRAM_SIZE - base) / 4;
  const bool overlay = InitLiveness(base, capacity);
  const std::uint32_t count = units->headers[0]->functions;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t output_copy = 0;
    const std::uint64_t words = FunctionAreaSize(i, &output_copy);
    std::uint8_t* area = AllocateArea(words);
    ddr::FuncHeader* f = Function(0, i);
    float* substrate = reinterpret_cast<float*>(area);
    float* last = output_copy != 0 ? substrate + output_copy : nullptr;
    float* data =
        substrate + (std::uint64_t{f->substrate_width} * f->substrate_top + f->substrate_left) *
                        f->aligned_channels;
    for (std::uint32_t unit = 0; unit < Units(); ++unit) {
      ddr::FuncHeader* own = Function(unit, i);
      own->substrate = substrate;
      own->last = last;
      own->data = data;
    }
  }
  ddr::ModelHeader* first = units->headers[0];
  first->is_memory_overlay = overlay ? 1 : 0;
  first->total_length = static_cast<std::uint32_t>(base - reinterpret_cast<std::uint8_t*>(first));
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    units->headers[unit]->is_memory_overlay = first->is_memory_overlay;
    units->headers[unit]->header_length = first->header_length;
    units->headers[unit]->total_length = first->total_length;
  }
}

}  // namespace kova
