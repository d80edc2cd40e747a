// Dense and matmul weights: one row per filter, filters padded to even and
// cut into chunks the board's memory takes; then the bias and the PRELU
// slopes.

#include <algorithm>

#include "qb3340/batch_norm_fold.h"
#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// The number of words one chunk of filter rows may take; the dense and matmul inputs and outputs
// are held to this limit too.
constexpr std::int64_t kChunkLimit = 65536;  // words of one chunk of filter rows

std::string FitsChunk(std::string_view what, std::int64_t words) {
  return std::string(what) + " must fit " + std::to_string(kChunkLimit) + " words, and it takes " +
         std::to_string(words);
}

}  // namespace

// Lays out filters_even rows of row_words words, row j at word j * row_words, then the bias area
// from bias_start, then the PRELU slopes. The chunk fields tell the board how many rows each chunk
// holds.
std::int32_t KOVA_QB3340_Loader::PackFilterRows(const onnx_node& node, const FilterRows& rows,
                                                FilterChunks& chunks) {
  // Rows that fit one chunk: row_words 1000 gives 65, kept as 64 by the step below. A single row
  // would round to none there, so at least two must fit.
  std::int64_t per_chunk = kChunkLimit / rows.row_words;
  ThrowIf(per_chunk < 2, rows.too_long_text,
          FitsChunk("a chunk of two filter rows", 2 * rows.row_words) +
              ": use a smaller input to this layer");
  per_chunk -= per_chunk % 2;
  const std::int64_t filters_even = Even(rows.filters);
  // With row_words 1000 and 150 filters: chunk_filters 64, two full chunks and 22 rest filters.
  // With 40 filters, one chunk of 40 holds them all and rest_filters is 0.
  const std::int64_t chunk_filters = std::min(per_chunk, filters_even);
  const std::int64_t rest_filters = filters_even % chunk_filters;
  // The bias area starts after every padded row, including the extra zero row of an odd filter
  // count.
  const std::int64_t bias_start = rows.row_words * filters_even;
  const std::int64_t bias_words = Round64(filters_even);
  const std::int64_t slopes = HasPrelu(node) ? Round64(node.prelu_slope_number) : 0;
  const BlockWeights& weights = AppendWeights(bias_start + bias_words + slopes, rows.size_text,
                                              "Error allocate memory for Dense Weights.");
  // Every value below fits: the whole array's size does.
  chunks.row_words = static_cast<std::int32_t>(rows.row_words);
  chunks.filters_even = static_cast<std::int32_t>(filters_even);
  chunks.chunk_filters = static_cast<std::int32_t>(chunk_filters);
  chunks.full_chunks = static_cast<std::int32_t>(filters_even / chunk_filters);
  chunks.rest_filters = static_cast<std::int32_t>(rest_filters);
  // chunk_words_aligned and rest_words_aligned are the padded slot sizes; chunk_words below is the
  // unpadded count.
  chunks.chunk_words_aligned = static_cast<std::int32_t>(Round64(chunk_filters * rows.row_words));
  chunks.rest_words_aligned = static_cast<std::int32_t>(Round64(rest_filters * rows.row_words));
  chunks.bias_words = static_cast<std::int32_t>(bias_words);
  chunks.chunk_words = static_cast<std::int32_t>(chunk_filters * rows.row_words);

  float* words = weights.data.get();
  // Only real filters are written: the padding row, and each row's words past row_values, keep the
  // zeros AppendWeights gave them.
  for (std::int64_t filter = 0; filter < rows.filters; ++filter) {
    const FilterFold fold(node, static_cast<std::int32_t>(filter));
    float* row = words + filter * rows.row_words;
    for (std::int64_t k = 0; k < rows.row_values; ++k) {
      // Value k of filter j comes from j * filter_stride + k * value_stride, which covers both
      // weight orders the callers pass.
      row[k] = fold.Weight(node.weights[filter * rows.filter_stride + k * rows.value_stride]);
    }
    if (WritesBias(node)) words[bias_start + filter] = fold.Bias();
  }
  if (HasPrelu(node)) {
    std::copy_n(node.prelu_slope, node.prelu_slope_number, words + bias_start + bias_words);
  }
  // The return value is the record's has_bias: 1 only when WritesBias put a bias in.
  return WritesBias(node) ? 1 : 0;
}

void KOVA_QB3340_Loader::PackDenseWeights(const onnx_node& node, S_DenseHeader& record) {
  const std::int64_t filters = record.n_filters;
  // One weight per input value: a width x height x channels input gives each filter that many
  // values.
  const std::int64_t row_values =
      Product(std::int64_t{record.width} * record.height, record.n_in_channels);
  ThrowIf(node.weights_number != Product(filters, row_values) ||
              Missing(node.weights, node.weights_number),
          "Wrong size of weights in dense block.",
          CountRule("the weights, filters x inputs,",
                    std::to_string(filters) + " x " + std::to_string(row_values) + " = " +
                        std::to_string(Product(filters, row_values)),
                    node.weights_number, node.weights));
  CheckFilterArrays(node, filters, "dense", ".");
  // A vector input is counted as its channels padded by Round64, any other input as the plane set
  // PlaneSetFloats gives.
  const bool vector = IsVector(record.width, record.height);
  const std::int64_t input_words =
      vector ? Round64(record.n_in_channels)
             : PlaneSetFloats(record.width, record.height, record.n_in_channels);
  ThrowIf(input_words > kChunkLimit, "Not enough memory for input data in Dense Layer.",
          FitsChunk("the input", input_words) + ": use a smaller input to this layer");
  // A dense block outputs one value per filter, so the filter count is its output size.
  ThrowIf(filters > kChunkLimit, "Not enough memory for output data in Dense Layer.",
          "the output must fit " + std::to_string(kChunkLimit) + " words, and the layer has " +
              std::to_string(filters) + " filters");
  // transpose_weights: the source holds the weights inputs-major.
  const bool inputs_major = node.transpose_weights == 1;
  // For a filter-major source, filter j's values are consecutive (strides row_values and 1). For
  // an inputs-major source with 3 filters and 4 inputs, value k of filter j sits at j + 3 * k.
  const FilterRows rows{filters,
                        row_values,
                        Even(row_values),
                        inputs_major ? 1 : row_values,
                        inputs_major ? filters : 1,
                        "Filters too long in dense block.",
                        "Wrong size of weights in dense block."};
  record.has_bias = PackFilterRows(node, rows, record.chunks);
}

void KOVA_QB3340_Loader::PackMatMulWeights(const onnx_node& node, S_MatMulHeader& record) {
  const std::int64_t filters = record.n_filters;
  // The source holds out_width x n_in_channels x width weights, checked as one count.
  const std::int64_t values =
      Product(std::int64_t{record.out_width} * record.n_in_channels, record.width);
  ThrowIf(
      node.weights_number != values || Missing(node.weights, node.weights_number),
      "Wrong size of weights in matmul block.",
      CountRule("the weights, output width x channels x input width,",
                std::to_string(record.out_width) + " x " + std::to_string(record.n_in_channels) +
                    " x " + std::to_string(record.width) + " = " + std::to_string(values),
                node.weights_number, node.weights));
  CheckFilterArrays(node, filters, "matmul", ".");
  // Each filter row holds width values, padded to even, read with stride filters: value k of
  // filter j is at j + k * filters.
  const std::int64_t row_words = Even(record.width);
  const std::int64_t input_words =
      PlaneSetFloats(record.width, record.height, record.n_in_channels);
  ThrowIf(input_words > kChunkLimit, "Not enough memory for input data in MatMul Layer.",
          FitsChunk("the input", input_words) + ": use a smaller input to this layer");
  // The output is out_height values for every filter.
  const std::int64_t output_words = std::int64_t{record.out_height} * filters;
  ThrowIf(output_words > kChunkLimit, "Not enough memory for output data in MatMul Layer.",
          FitsChunk("the output, height x filters,", output_words));
  const FilterRows rows{filters,
                        record.width,
                        row_words,
                        1,
                        filters,
                        "Filters too long in MatMul block.",
                        "Wrong size of weights in matmul block."};
  record.has_bias = PackFilterRows(node, rows, record.chunks);
}

}  // namespace kova
