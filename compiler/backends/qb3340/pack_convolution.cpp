// Convolution weights: per channel group a table of filter columns, each
// column a filter's kernel values for the group's channels and, after the
// last group, its bias; then the PRELU slopes.

#include <algorithm>

#include "qb3340/batch_norm_fold.h"
#include "qb3340/block_steps.h"
#include "qb3340/channel_groups.h"

namespace kova {

using namespace qb3340;

namespace {

// Writes column `filter`: row r at word r * filters_per_row + filter.
void PackFilterColumn(const onnx_node& node, const ConvolutionFields& conv, std::int32_t filter,
                      float* table) {
  const FilterFold fold(node, filter);
  const std::int64_t kernel_area = conv.kernel_area;
  // The source is filter-major, with n_in_channels * kernel_area values per filter: filter 2 of a
  // 3-channel 3x3 convolution starts at 2 * 3 * 9 = 54.
  const float* source = node.weights + std::int64_t{filter} * conv.n_in_channels * kernel_area;
  // Writes the next kernel_area * channels values from first_row on and
  // gives the row after them.
  const auto write_values = [&](std::int64_t first_row, std::int64_t channels) {
    // source advances across calls, so successive groups take the filter's channels in order; each
    // value lands in this filter's column of the next row.
    const std::int64_t rows = kernel_area * channels;
    for (std::int64_t row = first_row; row < first_row + rows; ++row) {
      table[row * conv.filters_per_row + filter] = fold.Weight(*source++);
    }
    return first_row + rows;
  };
  std::int64_t bias_row = 0;
  // Full groups start at multiples of group_rows. For example, 20 channels in groups of 8 write
  // two groups, then the 4 rest channels from row 2 * group_rows, and the bias goes on the row
  // after the last value written.
  for (std::int64_t group = 0; group < conv.channel_groups; ++group) {
    bias_row = write_values(group * conv.group_rows, conv.group_channels);
  }
  if (conv.rest_channels != 0) {
    bias_row =
        write_values(std::int64_t{conv.channel_groups} * conv.group_rows, conv.rest_channels);
  }
  if (WritesBias(node)) table[bias_row * conv.filters_per_row + filter] = fold.Bias();
}

}  // namespace

void KOVA_QB3340_Loader::PackConvolutionWeights(const onnx_node& node, ConvolutionFields& conv) {
  const std::int64_t kernel_area = std::int64_t{conv.kernel_width} * conv.kernel_height;
  const std::int64_t values = Product(Product(conv.n_filters, conv.n_in_channels), kernel_area);
  ThrowIf(node.weights_number != values || Missing(node.weights, node.weights_number),
          "Wrong size of weights in convolution block",
          CountRule("the weights, filters x input channels x kernel,",
                    std::to_string(conv.n_filters) + " x " + std::to_string(conv.n_in_channels) +
                        " x " + std::to_string(kernel_area) + " = " + std::to_string(values),
                    node.weights_number, node.weights));
  CheckFilterArrays(node, conv.n_filters, "convolution", "");
  // SearchChannelGroups fills the tiling fields by which FillConvolutionWeights lays out the
  // tables, so it must run first.
  if (!SearchChannelGroups(conv))
    ThrowIf(true, "Unsupported Convolution Function", TilingRule(conv));
  FillConvolutionWeights(node, conv);
}

void KOVA_QB3340_Loader::FillConvolutionWeights(const onnx_node& node,
                                                const ConvolutionFields& conv) {
  // A partial group of rest channels gets a table of its own: 20 channels in groups of 8 make 3
  // tables of group_words_aligned words each.
  const std::int64_t groups = conv.channel_groups + (conv.rest_channels != 0 ? 1 : 0);
  const std::int64_t tables = groups * conv.group_words_aligned;
  const std::int64_t slopes = HasPrelu(node) ? Round64(node.prelu_slope_number) : 0;
  const BlockWeights& weights =
      AppendWeights(tables + slopes, "Wrong size of weights in convolution block",
                    "Error allocate memory for Weights");
  for (std::int32_t filter = 0; filter < conv.n_filters; ++filter) {
    PackFilterColumn(node, conv, filter, weights.data.get());
  }
  // The PRELU slopes follow the last table, at word tables, in an area padded by Round64.
  if (HasPrelu(node))
    std::copy_n(node.prelu_slope, node.prelu_slope_number, weights.data.get() + tables);
}

}  // namespace kova
