/*
 * Converts a per-channel Scale into multiplier and adder arrays of the aligned channel length. The
 * node must give exactly one multiplier per channel, and one bias per channel if it has biases at
 * all. The arrays are reserved now and filled later, with zeros past the real channels and zero
 * adders when there is no bias.
 */
#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertScale(const onnx_node& node, ddr::FuncHeader* base,
                                      std::uint8_t*& next_free) {
  auto* header = static_cast<ddr::ScaleHeader*>(base);
  CheckInputCount(node, 1);
  FillBase(header, ddr::scale, Operand(node, 0));
  header->relu_multiplier = ReluMultiplier(node, false);
  const std::uint32_t c = header->channels;
  // A null or wrongly sized multiplier list is refused; there must be exactly one per channel.
  FailIf(node.weights == nullptr || node.weights_number != static_cast<std::int64_t>(c),
         "Invalid weights size",
         qb5590::PerChannelRule("multiplier", c, node.weights, node.weights_number));
  // Without adders the scale only multiplies.
  FailIf(node.bias_number != 0 &&
             (node.bias == nullptr || node.bias_number != static_cast<std::int64_t>(c)),
         "Invalid bias", qb5590::PerChannelRule("bias", c, node.bias, node.bias_number));

  const std::uint32_t ca = header->aligned_channels;
  float* multipliers = TakeConstants(next_free, ca);
  // Adders are reserved even without a bias, so the header always has both arrays.
  float* adders = TakeConstants(next_free, ca);
  WriteConstantsLater(next_free, [=] {
    for (std::uint32_t i = 0; i < ca; ++i) {
      // With c of 3 and ca of 4, slot 3 gets multiplier 0 and adder 0.
      multipliers[i] = i < c ? node.weights[i] : 0.0f;
      adders[i] = i < c && node.bias_number != 0 ? node.bias[i] : 0.0f;
    }
  });
  header->multipliers = multipliers;
  header->adders = adders;
  ReplicateToUnits(header->number);
}

}  // namespace kova
