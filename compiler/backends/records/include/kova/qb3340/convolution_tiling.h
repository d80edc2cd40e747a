#pragma once

// How a QB3340 convolution is cut into pieces that fit the engine's bank
// slices and work buffers: channel groups of the input, tiles of whole
// output rows, filters padded to a multiple of 8. The compiler writes these
// fields into the record; the engine emulator refuses a record whose fields
// are not the ones this gives its geometry and group size.
//
// Standard headers only.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/qb3340/plane_layout.h"

namespace kova::qb3340 {

// A tile's products and its input span fill at most one bank slice
// (kSliceFloats), and its filter outputs one work buffer (kWorkBufferFloats).
inline constexpr std::int64_t kMaxGroupWords = 65536;  // one channel group's filter table

// Tries channel groups of group_size channels on the filled record and
// stores the tiling fields on success. Square and rectangular kernels share
// it: a square kernel is the case kernel_width = kernel_height.
inline bool TileConvolution(ConvolutionFields& conv, std::int32_t group_size) {
  // Records the compiler never writes (the emulator reads any model) tile
  // nothing rather than divide by zero or step by no stride.
  if (group_size <= 0 || conv.stride < 1 || conv.n_filters < 1 || conv.n_in_channels < 1 ||
      conv.kernel_width < 1 || conv.kernel_height < 1 || conv.out_width < 1 ||
      conv.out_height < 1) {
    return false;
  }
  const std::int64_t kernel_area = std::int64_t{conv.kernel_width} * conv.kernel_height;
  // A tile spans at least one output row, and a group at least one kernel:
  // wider ones never fit (and would overflow the sums below).
  if (conv.out_width >= std::int64_t{kSliceFloats} || kernel_area > kMaxGroupWords) return false;
  const std::int64_t group_channels = std::min(group_size, conv.n_in_channels);
  const std::int64_t filters_per_row = (std::int64_t{conv.n_filters} + 7) / 8 * 8;
  const std::int64_t group_rows = Even(kernel_area * group_channels + 1);  // + the bias row
  const std::int64_t group_words = group_rows * filters_per_row;
  if (group_words > kMaxGroupWords) return false;

  const std::int64_t stride = conv.stride;
  const std::int64_t out_width = conv.out_width;
  const std::int64_t even_out_width = Even(out_width);
  const std::int64_t plane = even_out_width * conv.out_height;
  const std::int64_t limit = std::min({std::int64_t{kSliceFloats} / group_rows,
                                       std::int64_t{kWorkBufferFloats} / filters_per_row, plane});
  std::int64_t tile_rows = limit / even_out_width;
  // A tile's input span must stay within the limit too; a kernel with
  // differing sides counts its larger one.
  const std::int64_t kernel_span = std::max(conv.kernel_width, conv.kernel_height);
  std::int64_t span = out_width * (stride * (tile_rows - 1) + 1) - 1 + kernel_span;
  while (tile_rows > 0 && Round64(span) >= std::int64_t{kSliceFloats}) {
    --tile_rows;
    span -= out_width * stride;
  }
  if (tile_rows == 0) return false;

  const std::int64_t tile_pixels = tile_rows * even_out_width;
  const std::int64_t rest_pixels = plane % tile_pixels;
  const std::int64_t rest_rows = rest_pixels / even_out_width;
  const std::int64_t even_width = Even(conv.width);
  const bool padded = conv.pad_h != 0 || conv.pad_w != 0;
  // Without padding a tile reads the kernel's extra rows below it.
  const std::int64_t extra_rows = padded ? 1 : conv.kernel_height;
  const std::int64_t input_tile_rows = (tile_rows - 1) * stride + extra_rows;
  const std::int64_t input_rest_rows = (rest_rows - 1) * stride + extra_rows;
  const auto input_words = [&](std::int64_t rows) {
    return padded ? even_width * rows : Round64(even_width * rows);
  };
  // A one-pixel tensor is one vector: its channels lie one after another.
  const auto channel_stride = [](std::int64_t width, std::int64_t height) {
    return static_cast<std::int64_t>(
        ChannelStride(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)));
  };
  const std::int64_t output_plane_words = channel_stride(out_width, conv.out_height);
  const std::int64_t input_plane_words = channel_stride(conv.width, conv.height);
  const std::int64_t input_tile_words = input_words(input_tile_rows);
  const std::int64_t input_rest_words = input_words(input_rest_rows);
  const std::int64_t input_tile_step = tile_rows * stride * even_width;
  const std::int64_t values[] = {kernel_area,        group_rows,        group_words,
                                 output_plane_words, input_plane_words, input_tile_words,
                                 input_rest_words,   input_tile_step};
  // Sizes of planes too large for the record's words cannot be tiled.
  if (!std::ranges::all_of(values, [](std::int64_t v) { return std::in_range<std::int32_t>(v); })) {
    return false;
  }
  const auto narrow = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  conv.kernel_area = narrow(kernel_area);
  conv.group_channels = narrow(group_channels);
  conv.channel_groups = conv.n_in_channels > group_size ? conv.n_in_channels / group_size : 1;
  conv.rest_channels = conv.n_in_channels > group_size ? conv.n_in_channels % group_size : 0;
  conv.group_rows = narrow(group_rows);
  conv.filters_per_row = narrow(filters_per_row);
  conv.filters_aligned = narrow(filters_per_row);
  conv.group_words = narrow(group_words);
  conv.group_words_aligned = narrow(Round64(group_words));
  conv.even_out_width = narrow(even_out_width);
  conv.tile_rows = narrow(tile_rows);
  conv.tile_pixels = narrow(tile_pixels);
  conv.full_tiles = narrow(plane / tile_pixels);
  conv.rest_pixels = narrow(rest_pixels);
  conv.rest_rows = narrow(rest_rows);
  conv.output_tile_words = narrow(tile_pixels);
  conv.output_tile_words_aligned = narrow(Round64(tile_pixels));
  conv.output_plane_words = narrow(output_plane_words);
  conv.even_width = narrow(even_width);
  conv.input_plane_words = narrow(input_plane_words);
  conv.input_tile_rows = narrow(input_tile_rows);
  conv.input_rest_rows = narrow(input_rest_rows);
  conv.input_tile_words = narrow(input_tile_words);
  conv.input_rest_words = narrow(input_rest_words);
  conv.input_tile_step = narrow(input_tile_step);
  conv.input_tile_advance = narrow(tile_rows * stride);
  return true;
}

}  // namespace kova::qb3340
