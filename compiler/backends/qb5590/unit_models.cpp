/*
 * Sets up one window per unit and places each model header at a fixed offset inside it.
 */
#include "qb5590/unit_models.h"

#include <kova/memory_map.h>

namespace kova::qb5590 {

UnitModels::UnitModels(bool multi_unit) : multi_unit(multi_unit) {
  for (std::uint32_t unit = 0; unit < count(); ++unit) {
    windows[unit] = std::make_unique<UnitWindow>();
    bases[unit] = windows[unit]->base();
    headers[unit] = reinterpret_cast<ddr::ModelHeader*>(bases[unit] + MODEL_HEADER_OFFSET);
    // Claiming up to the end of the header's fixed part fills those bytes with 0xCC and makes them
    // part of the image.
    windows[unit]->Claim(bases[unit] + MODEL_HEADER_OFFSET + ddr::MODEL_HEADER_FIXED_SIZE);
  }
  // Only unit 0's header records whether the model is multi-unit.
  headers[0]->is_multi_unit = multi_unit ? 1 : 0;
}

}  // namespace kova::qb5590
