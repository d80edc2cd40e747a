// Weights, bias, batch-normalization arrays and PRelu slope of a layer with
// weights, and the arrays of a BatchNormalization record.

#include "attributes/param_text.h"
#include "constants/record_constants.h"
#include "reader_messages.h"

std::int32_t ReadLayerWeights(const record_constants& r, const std::string& fusion_text) {
  const onnx::NodeProto& node = r.node;
  onnx_node& record = r.record;
  const bool batch_norm_only = node.op_type() == "BatchNormalization";
  const std::vector<std::string> words = SplitWords(fusion_text);
  // Each fusion word is traced through TraceWeightName; a missing word traces "".
  const auto word = [&](std::size_t i) {
    return r.graph.TraceWeightName(i < words.size() ? words[i] : std::string());
  };

  // For a layer, word 0 is a folded bias, words 1 to 4 the batch normalisation arrays and word 5
  // the PRelu slope; a BatchNormalization record's arrays start at word 0.
  const std::size_t first_batch_norm_word = batch_norm_only ? 0 : 1;
  std::int32_t result = READER_OK;
  if (!batch_norm_only) {
    record.weights_number = 0;
    const std::string weights =
        node.input_size() >= 2 ? r.graph.TraceWeightName(node.input(1)) : std::string();
    result = ReadNamedFloats(r, weights, "ERROR: Tensor Proto DataType for weights not FLOAT.",
                             record.weights, record.weights_number);
    // The layer's own bias; a bias Add folded after it adds to it.
    const std::string own_bias =
        node.input_size() >= 3 ? r.graph.TraceWeightName(node.input(2)) : std::string();
    const std::string folded_bias = word(0);
    // With no own bias, bias_present must already be set for the folded bias to be read as the
    // bias.
    if (!own_bias.empty()) record.bias_present = 1;
    if (result == READER_OK && record.bias_present == 1) {
      // The layer's own bias is preferred; the folded one stands in only when the layer has none.
      result = ReadNamedFloats(r, own_bias.empty() ? folded_bias : own_bias,
                               "ERROR: Tensor Proto DataType for bias not FLOAT.", record.bias,
                               record.bias_number);
    }
    // Gemm factors are applied before the folded bias is added, so beta scales only C, and a
    // single C value is spread over output_channels before the counts are compared.
    if (result == READER_OK && node.op_type() == "Gemm") result = ApplyGemmFactors(r);
    // The word "NONE" marks that no bias was folded.
    if (result == READER_OK && !own_bias.empty() && !folded_bias.empty() && folded_bias != "NONE") {
      const float* added = nullptr;
      std::int32_t added_number = 0;
      result = ReadNamedFloats(r, folded_bias, "ERROR: Tensor Proto DataType for bias not FLOAT.",
                               added, added_number);
      // Counts must match exactly: an own bias of 64 values with a folded one of 1 is refused.
      if (result == READER_OK && added_number != record.bias_number) {
        r.message.Append(kTensorMismatch);
        r.message.ExplainRefusal("the bias added after the layer holds " +
                                 std::to_string(added_number) + " values, and its own bias " +
                                 std::to_string(record.bias_number));
        return READER_MODEL_ERROR;
      }
      // The sum goes to a fresh arena buffer, and record.bias is repointed to it.
      float* sum = result == READER_OK ? r.buffers.Allocate(static_cast<std::size_t>(added_number))
                                       : nullptr;
      if (result == READER_OK && sum == nullptr) {
        r.message.Append(kNoBufferMemory);
        return READER_NO_MEMORY;
      }
      for (std::int32_t i = 0; result == READER_OK && i < added_number; ++i)
        sum[i] = record.bias[i] + added[i];
      if (result == READER_OK) record.bias = sum;
    }
    if (result == READER_OK && record.prelu_slope_number >= 1) {
      result =
          ReadNamedFloats(r, word(5), "ERROR: Tensor Proto DataType for PRelu weights not FLOAT.",
                          record.prelu_slope, record.prelu_slope_number);
    }
  }
  // A bn_number of 0 means no batch normalisation was folded, so reading ends here.
  if (result != READER_OK || record.bn_number == 0) return result;

  const float** arrays[] = {&record.bn_scale, &record.bn_bias, &record.bn_mean,
                            &record.bn_variance};
  std::int32_t counts[4] = {};
  // Scale, bias, mean and variance are read from four consecutive words, stopping at the first
  // failure.
  for (std::size_t k = 0; k < 4 && result == READER_OK; ++k) {
    result = ReadNamedFloats(r, word(first_batch_norm_word + k),
                             "ERROR: Tensor Proto DataType for BN weights not FLOAT.", *arrays[k],
                             counts[k]);
  }
  if (result != READER_OK) return result;
  // Folding needs all four arrays, one value per channel each.
  for (std::size_t k = 0; k < 4; ++k) {
    // Each array must exist and match the scale's count: counts 64, 64, 64 and 1 are refused.
    if (*arrays[k] == nullptr || counts[k] != counts[0]) {
      r.message.Append(kTensorMismatch);
      r.message.ExplainRefusal(
          "a batch normalisation folds as constant scale, bias, mean and variance of one value "
          "per channel each, and they hold " +
          ValueListText(counts) + " (none where one is not a constant)");
      return READER_MODEL_ERROR;
    }
  }
  // bn_number becomes the per-channel count.
  record.bn_number = counts[0];
  return READER_OK;
}
