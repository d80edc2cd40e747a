// The Scale block: one factor and, optionally, one offset per channel.

#include <algorithm>

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

// Order matters: n_in_channels must be set before PackScaleWeights, which checks both weight
// counts against it, and FinishBlock runs last so the record's sizes and the header's totals
// include the weights entry just appended.
void KOVA_QB3340_Loader::BuildScale(const onnx_node& node) {
  constexpr std::string_view kKind = "Scale";
  auto& record = AppendRecord<S_ScaleHeader>(node, kScaleBlock, "S_ScaleHeader", kKind, true);
  ReadInputPlane(node, record, kKind, "height");
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  CheckRowFitsSlice(record, kKind);
  PackScaleWeights(node, record);
  FinishBlock(record.func);
}

// Accepts exactly one factor per channel and either no offset or one per channel, refusing
// anything else with the count rule. The weights entry holds the factors in
// Round64(weights_number) words, then the offsets in Round64(bias_number) words.
void KOVA_QB3340_Loader::PackScaleWeights(const onnx_node& node, S_ScaleHeader& record) {
  const std::string channels = std::to_string(record.n_in_channels);
  ThrowIf(
      node.weights_number != record.n_in_channels || Missing(node.weights, node.weights_number),
      "Wrong size of weights in Scale block.",
      CountRule("the scale, one factor per channel,", channels, node.weights_number, node.weights));
  ThrowIf((node.bias_number != 0 && node.bias_number != record.n_in_channels) ||
              Missing(node.bias, node.bias_number),
          "Wrong size of biases in Scale block.",
          CountRule("the offset", "none or one per channel, " + channels + ",", node.bias_number,
                    node.bias));
  const std::int64_t scale_words = Round64(node.weights_number);
  const std::int64_t bias_words = Round64(node.bias_number);
  const BlockWeights& weights =
      AppendWeights(scale_words + bias_words, "Wrong size of weights in Scale block.",
                    "Error allocate memory for ScaleWeights.");
  record.scale_words = static_cast<std::int32_t>(scale_words);
  record.bias_words_scale = static_cast<std::int32_t>(bias_words);
  // has_bias follows the offset count, so a model without offsets sets the flag to 0.
  record.has_bias = node.bias_number != 0 ? 1 : 0;
  std::copy_n(node.weights, node.weights_number, weights.data.get());
  // Offsets start after the padded factor area, at word scale_words, not right after the last
  // factor.
  std::copy_n(node.bias, node.bias_number, weights.data.get() + scale_words);
}

}  // namespace kova
