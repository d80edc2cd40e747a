// A buffer for every function's output in the window above the model: its
// size and life from tensor_areas.h; MemoryPlanner places them.

#include <optional>

#include <kova/memory_map.h>

#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"
#include "qb5590/tensor_areas.h"

namespace kova {

// Starts a fresh plan with the area base, the buffer lives from the units and a planner sized to
// the capacity and the total of every area. The return value tells whether buffers must share
// room, which becomes each header's is_memory_overlay.
bool KOVA_QB5590_Loader::InitLiveness(std::uint8_t* base, std::uint64_t capacity) {
  plan_base = base;
  lives = qb5590::LivesOf(*units);
  current = 0;
  planner.emplace(capacity, TotalAreaSize());
  return planner->reuses_buffers();
}

std::uint64_t KOVA_QB5590_Loader::FunctionAreaSize(std::uint32_t number,
                                                   std::uint64_t* output_copy_offset) const {
  return qb5590::AreaWords(*units, lives, number, output_copy_offset);
}

// The sum runs over unit 0's functions and ignores the output-copy offsets. The planner compares
// this sum with the capacity to choose between side-by-side placement and reuse.
std::uint64_t KOVA_QB5590_Loader::TotalAreaSize() const {
  std::uint64_t total = 0;
  std::uint64_t unused;
  for (std::uint32_t i = 0; i < units->headers[0]->functions; ++i) {
    total += FunctionAreaSize(i, &unused);
  }
  return total;
}

std::uint8_t* KOVA_QB5590_Loader::AllocateArea(std::uint64_t words) {
  // Functions are placed in their own order, so current is both the function number and its first
  // use.
  const std::optional<std::uint64_t> offset =
      planner->AddBuffer(words, current, lives.last_use[current]);
  if (!offset) {
    const ddr::FuncHeader* f = Function(0, current);
    // Refuses the model with code 4 and a rule text. It states the capacity, this buffer and the
    // words still in use, all converted to bytes at 4 per word.
    ThrowIf(true, 4, "Model is too big", "", -1,
            "every result has a buffer in the window after the model's headers and constants, " +
                qb5590::BytesText(4 * planner->capacity_words()) + " here; this one (" +
                qb5590::ShapeText(*f) + ", with margins and copies) needs " +
                qb5590::BytesText(4 * words) + ", and the results still read at this point take " +
                qb5590::BytesText(4 * planner->WordsInUse()));
  }
  // current advances only after a successful placement, so the next call places the next function.
  ++current;
  // The planner's offset is in words, so it is scaled to bytes from the area base.
  return plan_base + 4 * *offset;
}

void KOVA_QB5590_Loader::PlanTensorMemory(std::uint8_t* base) {
  // The capacity is the word count from base to the end of unit 0's SDRAM window.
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
    // last stays null when the function has no output copy.
    float* last = output_copy != 0 ? substrate + output_copy : nullptr;
    // data skips the substrate's top margin rows and left margin columns. With substrate_width 10,
    // top 1, left 2 and 4 aligned channels, it starts (10*1+2)*4 = 48 floats in.
    float* data =
        substrate + (std::uint64_t{f->substrate_width} * f->substrate_top + f->substrate_left) *
                        f->aligned_channels;
    // Every unit's copy gets the same three pointers, so all units share unit 0's area.
    for (std::uint32_t unit = 0; unit < Units(); ++unit) {
      ddr::FuncHeader* own = Function(unit, i);
      own->substrate = substrate;
      own->last = last;
      own->data = data;
    }
  }
  ddr::ModelHeader* first = units->headers[0];
  first->is_memory_overlay = overlay ? 1 : 0;
  // total_length ends at base, where the tensor area begins.
  first->total_length = static_cast<std::uint32_t>(base - reinterpret_cast<std::uint8_t*>(first));
  // The other units take unit 0's overlay flag and lengths.
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    units->headers[unit]->is_memory_overlay = first->is_memory_overlay;
    units->headers[unit]->header_length = first->header_length;
    units->headers[unit]->total_length = first->total_length;
  }
}

}  // namespace kova
