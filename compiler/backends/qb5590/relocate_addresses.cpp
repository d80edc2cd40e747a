#include "qb5590/loader.h"

namespace kova {
namespace {

// Host addresses in the unit buffers become offsets from the unit area's
// start; an absent (null) address stays 0.
void Relocate(std::uint64_t& address, std::uintptr_t base) {
  if (address != 0) address -= base;
}

}  // namespace

void KOVA_QB5590_Loader::RelocateAddresses() {
  const auto b0 = reinterpret_cast<std::uintptr_t>(unit_bases[0]);
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    const auto bk = reinterpret_cast<std::uintptr_t>(unit_bases[unit]);
    ddr::ModelHeader* model = unit_headers[unit];
    for (std::uint32_t i = 0; i < model->functions; ++i) {
      ddr::FuncHeader* f = model->func_header_table[i].item;
      Relocate(f->data_address, b0);
      Relocate(f->substrate_address, b0);
      Relocate(f->last_address, b0);
      switch (f->type) {
        case ddr::addition:
        case ddr::subtraction:
        case ddr::multiplication: {
          auto* binary = static_cast<ddr::BinaryFuncHeader*>(f);
          Relocate(binary->weights_address, b0);
          Relocate(binary->prelus_address, b0);
          Relocate(binary->biases_address, b0);
          break;
        }
        case ddr::scale: {
          auto* scale = static_cast<ddr::ScaleHeader*>(f);
          Relocate(scale->multipliers_address, b0);
          Relocate(scale->adders_address, b0);
          break;
        }
        case ddr::convolution: {
          auto* conv = static_cast<ddr::ConvolutionHeader*>(f);
          Relocate(conv->weights_address, b0);
          Relocate(conv->biases_address, b0);
          Relocate(conv->prelus_address, b0);
          break;
        }
        case ddr::dense: {
          auto* dense = static_cast<ddr::DenseHeader*>(f);
          Relocate(dense->weights_address, b0);
          Relocate(dense->biases_address, b0);
          Relocate(dense->prelus_address, b0);
          break;
        }
        default:
          break;
      }
      Relocate(model->func_header_table[i].item_address, bk);
    }
  }
}

}  // namespace kova
