/*
 * Convolution as matrix products on the emulated engine. Init checks the record against the tiling
 * rule and the weights' size, then binds two item slices and a product buffer from the shared
 * engine tables. Operate walks the output in blocks of rows. For each channel group, MakeItems
 * lays out one item row per output pixel (the group's kernel windows plus a bias 1), and SyncEMU
 * multiplies these items by the group's weight table, adding onto earlier groups. After the last
 * group, Activate runs and each filter's column is scattered into its output plane.
 */
#include "convolution.h"

#include <algorithm>
#include <cstring>

#include "../plane_layout.h"
#include "activation.h"
#include "kova/qb3340/convolution_tiling.h"
#include "kova/qb3340/engine_rules.h"
#include "record_copy.h"

namespace kova::emulator {

// The tiling words must be the ones the tiling rule gives the geometry
// (checked by the engine rules) and group size, and the weights must hold
// every group's table and the slopes; a record that does not is refused
// rather than staged past a slice.
bool C_Convolution::CheckTiling() const {
  const auto& c = header_copy.conv;
  if (c.width <= 0 || c.height <= 0 || c.out_width <= 0 || c.out_height <= 0) return false;
  // The tiling is recomputed on a copy, and every byte must then match the record.
  qb3340::ConvolutionFields tiled = c;
  if (!qb3340::TileConvolution(tiled, c.group_channels) ||
      std::memcmp(&tiled, &c, sizeof tiled) != 0) {
    return false;
  }
  // A partial last group counts as one more: 3 full groups plus leftover channels make 4.
  const int groups = c.channel_groups + (c.rest_channels != 0 ? 1 : 0);
  // The last group's table starts at (groups − 1) × group_words and spans group_rows ×
  // filters_aligned floats.
  const std::int64_t last_table = static_cast<std::int64_t>(groups - 1) * c.group_words +
                                  static_cast<std::int64_t>(c.group_rows) * c.filters_aligned;
  // Slopes, one per filter, exist only for activation 3 and follow the aligned group tables.
  const std::int64_t slopes = c.use_relu == 3 ? c.n_filters : 0;
  return static_cast<std::int64_t>(groups) * c.group_words_aligned + slopes <=
             static_cast<std::int64_t>(weights_.size()) &&
         last_table <= static_cast<std::int64_t>(weights_.size());
}

bool C_Convolution::Init(std::span<const std::uint32_t> record, std::span<const float> weights) {
  header_copy = CopyRecord<qb3340::S_ConvolutionHeader>(record);
  weights_ = weights;
  const auto& c = header_copy.conv;
  // Any refusal, a tiling mismatch, or a source with too few channels gives reason 9.
  if (qb3340::ConvolutionRefusal(c) != nullptr || !CheckTiling() ||
      SourceChannels(0) < c.n_in_channels) {
    SetReason(9);
    return false;
  }
  in_row_ = Even(static_cast<std::uint64_t>(c.width));
  in_plane_ = static_cast<std::uint64_t>(c.input_plane_words);
  const int groups = c.channel_groups + (c.rest_channels != 0 ? 1 : 0);
  if (c.use_relu == 3)
    slopes_ = weights.data() + static_cast<std::size_t>(groups) * c.group_words_aligned;
  // Items alternate between bank slices 2 and 3, chosen by group parity in Operate.
  item_slices_[0] = context.engine->bank_slices[2];
  item_slices_[1] = context.engine->bank_slices[3];
  product_buffer_ = context.engine->work_buffers[0];
  if (!PlaceOutput(
          qb3340::OutputOf(qb3340::kConvolutionBlock, {c.out_width, c.out_height, c.n_filters}))) {
    // An output that cannot be placed gives reason 2.
    SetReason(2);
    return false;
  }
  return true;
}

void C_Convolution::MakeItems(int first_channel, int channels, int first_row, int rows,
                              float* items) const {
  const auto& c = header_copy.conv;
  const int stride_w = c.stride_w, stride_h = c.stride_h;
  const std::size_t row_length = static_cast<std::size_t>(c.group_rows);
  // Clearing first leaves padded window positions, and the extra item of an odd width, at 0.
  std::fill_n(items, row_length * rows * c.even_out_width, 0.0f);
  const auto item_at = [&](int oy, int ox) {
    // Items are stored row by row with even_out_width items per output row, each item group_rows
    // floats long.
    return items + (static_cast<std::size_t>(oy) * c.even_out_width + ox) * row_length;
  };
  // The extra item of an odd width only feeds the padding column: it stays 0.
  for (int g = 0; g < channels; ++g) {
    const float* plane = ChannelPlane(0, first_channel + g, in_plane_);
    for (int oy = 0; oy < rows; ++oy) {
      for (int ox = 0; ox < c.out_width; ++ox) {
        // Channel g's window starts at g × kernel_area; with a 3 × 3 kernel, channel 2 starts at
        // 18.
        float* window = item_at(oy, ox) + static_cast<std::size_t>(g) * c.kernel_area;
        for (int ky = 0; ky < c.kernel_height; ++ky) {
          // With stride 2 and pad 1, output row 0 with ky 0 reads input row −1, which is outside
          // and gives 0.
          const int iy = (first_row + oy) * stride_h - c.pad_h + ky;
          for (int kx = 0; kx < c.kernel_width; ++kx) {
            const int ix = ox * stride_w - c.pad_w + kx;
            const bool inside = iy >= 0 && iy < c.height && ix >= 0 && ix < c.width;
            window[ky * c.kernel_width + kx] = inside ? plane[iy * in_row_ + ix] : 0.0f;
          }
        }
      }
    }
  }
  // The bias row of the weights follows the group's last channel.
  for (int oy = 0; oy < rows; ++oy) {
    for (int ox = 0; ox < c.out_width; ++ox) {
      // With 4 channels and a 3 × 3 kernel, the 1 sits at index 36.
      item_at(oy, ox)[static_cast<std::size_t>(channels) * c.kernel_area] = 1.0f;
    }
  }
}

void C_Convolution::SyncEMU(const float* items, const float* weights, float* products, int pixels,
                            bool first_group) const {
  const auto& c = header_copy.conv;
  const int depth = c.group_rows, columns = c.filters_aligned;
  // products[i][j] is the sum over k of item[k] × weights[k][j], with the weights stored row-major
  // at filters_aligned columns.
  for (int i = 0; i < pixels; ++i) {
    const float* item = items + static_cast<std::size_t>(i) * depth;
    float* row = products + static_cast<std::size_t>(i) * columns;
    for (int j = 0; j < columns; ++j) {
      float s = 0.0f;
      for (int k = 0; k < depth; ++k)
        s += item[k] * weights[static_cast<std::size_t>(k) * columns + j];
      // The first group overwrites the products, and later groups add onto them.
      row[j] = first_group ? s : s + row[j];
    }
  }
}

void C_Convolution::Activate(float* products, int pixels) const {
  const auto& c = header_copy.conv;
  // The usual activations run over all the aligned columns; activation 3 applies per-filter slopes
  // to the first n_filters columns of each pixel.
  if (c.use_relu != 3) {
    ApplyActivation(products, static_cast<std::uint64_t>(pixels) * c.filters_aligned,
                    static_cast<std::uint32_t>(c.use_relu), c.relu_value);
    return;
  }
  for (int i = 0; i < pixels; ++i) {
    ApplyFilterSlopes(products + static_cast<std::size_t>(i) * c.filters_aligned, c.n_filters,
                      slopes_);
  }
}

bool C_Convolution::Operate() {
  const auto& c = header_copy.conv;
  // Full tiles plus one partial block when rest_pixels is nonzero.
  const int blocks = c.full_tiles + (c.rest_pixels != 0 ? 1 : 0);
  const int groups = c.channel_groups + (c.rest_channels != 0 ? 1 : 0);
  for (int b = 0; b < blocks; ++b) {
    const bool rest = b == c.full_tiles;
    const int rows = rest ? c.rest_rows : c.tile_rows;
    const int pixels = rest ? c.rest_pixels : c.tile_pixels;
    // The partial block comes last, so tile_rows also gives its first row.
    const int first_row = b * c.tile_rows;
    for (int g = 0; g < groups; ++g) {
      const bool partial = g == c.channel_groups;
      float* items = item_slices_[g % 2];
      MakeItems(g * c.group_channels, partial ? c.rest_channels : c.group_channels, first_row, rows,
                items);
      // Group g's weight table starts at g × group_words.
      SyncEMU(items, weights_.data() + static_cast<std::size_t>(g) * c.group_words, product_buffer_,
              pixels, g == 0);
    }
    Activate(product_buffer_, pixels);
    // Column j of the products is filter j's rows of this block; a vector
    // result (one pixel) is the filters' values one after another.
    const bool vector = c.output_plane_words == 1;
    for (int f = 0; f < c.n_filters; ++f) {
      // Filter f's plane, offset by this block's first row at even_out_width values per row.
      float* plane = out + static_cast<std::size_t>(f) * c.output_plane_words +
                     static_cast<std::size_t>(first_row) * c.even_out_width;
      for (int i = 0; i < (vector ? 1 : pixels); ++i) {
        // With out_width 5 and even_out_width 6, pixel 5 of each row is padding and is written as
        // 0.
        const bool padding = i % c.even_out_width >= c.out_width;
        plane[i] =
            padding ? 0.0f : product_buffer_[static_cast<std::size_t>(i) * c.filters_aligned + f];
      }
    }
  }
  return true;
}

DumpShape C_Convolution::Dump() const {
  const auto& c = header_copy.conv;
  return {"_conv", c.width, c.height, c.n_in_channels, c.out_width, c.out_height, c.n_filters};
}

}  // namespace kova::emulator
