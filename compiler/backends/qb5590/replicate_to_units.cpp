#include <cstring>

#include <kova/function_kinds.h>
#include <kova/work_split.h>

#include "qb5590/loader.h"

namespace kova {

// Units 1 to 3 run the same functions on their own rows of every tensor.
void KOVA_QB5590_Loader::ReplicateToUnits(std::uint32_t number) {
  if (!multi_unit) return;
  const ddr::ModelHeader* first = unit_headers[0];
  const ddr::FuncHeader* source = Function(0, number);
  for (std::uint32_t unit = 1; unit < 4; ++unit) {
    ddr::ModelHeader* model = unit_headers[unit];
    if (model->functions != first->functions) {
      std::memcpy(model, first, ddr::ModelHeaderBytes(first->functions));
    }
    const auto distance =
        reinterpret_cast<const std::uint8_t*>(model) - reinterpret_cast<const std::uint8_t*>(first);
    auto* own = reinterpret_cast<ddr::FuncHeader*>(
        const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(source)) + distance);
    model->func_header_table[number].item = own;
    std::memcpy(own, source, ddr::HeaderBytes(source->type));

    const ddr::FuncHeader* producer = Function(0, source->input);
    ddr::FuncHeader* own_producer = Function(unit, source->input);
    own_producer->substrate_top = producer->substrate_top;
    own_producer->substrate_left = producer->substrate_left;
    own_producer->substrate_height = producer->substrate_height;
    own_producer->substrate_width = producer->substrate_width;
    own->height = UnitRows(source->side_height, unit, true);
  }
}

}  // namespace kova
