#include <kova/function_addresses.h>

#include "qb5590/loader.h"
#include "qb5590/unit_models.h"

namespace kova {
namespace qb5590 {

void RelocateAddresses(UnitModels& units) {
  const auto b0 = reinterpret_cast<std::uintptr_t>(units.bases[0]);
  for (std::uint32_t unit = 0; unit < units.count(); ++unit) {
    const auto bk = reinterpret_cast<std::uintptr_t>(units.bases[unit]);
    ddr::ModelHeader* model = units.headers[unit];
    for (std::uint32_t i = 0; i < model->functions; ++i) {
      // Host addresses in the unit buffers become offsets from unit 0's
      // start, where the board's window begins; an absent (null) address
      // stays 0.
      ddr::ForEachAddress(*model->func_header_table[i].item,
                          [b0](std::uint64_t& address, ddr::AddressKind) {
                            if (address != 0) address -= b0;
                          });
      // The table points into the unit's own headers.
      model->func_header_table[i].item_address -= bk;
    }
  }
}

}  // namespace qb5590

void KOVA_QB5590_Loader::RelocateAddresses() { qb5590::RelocateAddresses(*units); }

}  // namespace kova
