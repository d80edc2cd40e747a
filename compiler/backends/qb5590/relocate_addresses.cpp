#include <kova/function_addresses.h>

#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::RelocateAddresses() {
  const auto b0 = reinterpret_cast<std::uintptr_t>(unit_bases[0]);
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    const auto bk = reinterpret_cast<std::uintptr_t>(unit_bases[unit]);
    ddr::ModelHeader* model = unit_headers[unit];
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

}  // namespace kova
