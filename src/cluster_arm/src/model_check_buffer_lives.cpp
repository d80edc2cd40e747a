// Buffers that are alive together lie apart. The compiler gives every
// function's result its own area, reusing the area of a result only once
// its last reader has run (and only when the window is too small for all);
// a buffer laid over a live one would hand its readers another tensor's
// values, and over a kernel's input the padding filled once at start.

#include <iterator>
#include <map>
#include <vector>

#include "kova/function_operands.h"
#include "model_check_model.h"

namespace kova::model_check {

namespace {

// When each function's buffer may be reused, as the compiler plans it;
// never, for every result of a model whose buffers are not reused.
std::vector<std::uint32_t> LastUses(const Model& model, std::uint32_t unit) {
  const std::uint32_t count = model.functions;
  if (model.parts[unit].header->is_memory_overlay == 0)
    return std::vector<std::uint32_t>(count, count);
  const auto header_of = [&](std::uint32_t number) -> const ddr::FuncHeader& {
    return model.Header(unit, number);
  };
  return ddr::LastUses(count, header_of, [&](std::uint32_t number) {
    return model.Header(unit, number).last_address != 0;
  });
}

}  // namespace

bool LiveBuffersApart(const Model& model, std::uint32_t unit,
                      const std::vector<Range>& footprints) {
  const std::vector<std::uint32_t> last_use = LastUses(model, unit);
  // The live footprints by first byte; they never overlap each other, so a
  // new one need only be held against its neighbours.
  std::map<std::uint64_t, std::uint64_t> live;  // begin -> end
  std::vector<std::vector<std::uint32_t>> dying(model.functions);
  for (std::uint32_t number = 0; number < model.functions; ++number) {
    const Range& footprint = footprints[number];
    if (footprint.begin != footprint.end) {
      const auto next = live.lower_bound(footprint.begin);
      if (next != live.end() && next->first < footprint.end) return false;
      if (next != live.begin() && std::prev(next)->second > footprint.begin) return false;
      live.emplace(footprint.begin, footprint.end);
      if (last_use[number] < model.functions) dying[last_use[number]].push_back(number);
    }
    // The buffers this function was the last to read are free behind it.
    for (const std::uint32_t dead : dying[number]) live.erase(footprints[dead].begin);
  }
  return true;
}

}  // namespace kova::model_check
