/*
 * In multi-unit mode, copies function `number` from unit 0 into units 1 to 3. Each copy lies at
 * the same byte offset from its unit's model header as the source does from unit 0's. Its table
 * entry is pointed at it, its producer's substrate margins are refreshed from unit 0, and its
 * height becomes that unit's share of the rows.
 */
#include <cstring>

#include <kova/function_kinds.h>
#include <kova/work_split.h>

#include "qb5590/loader.h"
#include "qb5590/unit_models.h"

namespace kova {
namespace qb5590 {

void ReplicateToUnits(UnitModels& units, std::uint32_t number) {
  if (!units.multi_unit) return;
  const ddr::ModelHeader* first = units.headers[0];
  const ddr::FuncHeader* source = units.Function(0, number);
  for (std::uint32_t unit = 1; unit < 4; ++unit) {
    ddr::ModelHeader* model = units.headers[unit];
    // The model header and whole table are copied from unit 0 only when the function counts
    // differ. The entry for `number` is set again just below.
    if (model->functions != first->functions) {
      std::memcpy(model, first, ddr::ModelHeaderBytes(first->functions));
    }
    // This is the byte distance between the two units' models, applied to the source header to
    // find this unit's copy.
    const auto distance =
        reinterpret_cast<const std::uint8_t*>(model) - reinterpret_cast<const std::uint8_t*>(first);
    auto* own = reinterpret_cast<ddr::FuncHeader*>(
        const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(source)) + distance);
    model->func_header_table[number].item = own;
    std::memcpy(own, source, ddr::HeaderBytes(source->type));

    // The producer's substrate extents are copied from unit 0 again, so each unit's producer
    // matches unit 0's current margins.
    const ddr::FuncHeader* producer = units.Function(0, source->input);
    ddr::FuncHeader* own_producer = units.Function(unit, source->input);
    own_producer->substrate_top = producer->substrate_top;
    own_producer->substrate_left = producer->substrate_left;
    own_producer->substrate_height = producer->substrate_height;
    own_producer->substrate_width = producer->substrate_width;
    // The copy's height is the rows this unit computes, in place of unit 0's share.
    own->height = UnitRows(source->side_height, unit, true);
  }
}

}  // namespace qb5590

void KOVA_QB5590_Loader::ReplicateToUnits(std::uint32_t number) {
  qb5590::ReplicateToUnits(*units, number);
}

}  // namespace kova
