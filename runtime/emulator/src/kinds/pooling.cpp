#include "pooling.h"

#include <algorithm>
#include <cstring>

#include "../plane_layout.h"

namespace kova::emulator {

bool PoolingFunc::SetUpTiles(const Geometry& geometry, const PoolShape& shape, float pad_value) {
  geometry_ = geometry;
  shape_ = shape;
  pad_value_ = pad_value;
  const auto& g = geometry;
  if (g.width <= 0 || g.height <= 0 || g.out_width <= 0 || g.out_height <= 0 ||
      g.channels <= 0 || g.even_out_width < g.out_width || SourceChannels(0) < g.channels) {
    SetReason(9);
    return false;
  }
  in_row_ = Even(static_cast<std::uint64_t>(g.width));
  in_plane_ = PlaneFloats(g.width, g.height);
  out_plane_ = PlaneFloats(g.even_out_width, g.out_height);
  switch (shape.padding) {
    case Padding::kNone: tile_row_length_ = in_row_; break;
    case Padding::kAllSides: tile_row_length_ = in_row_ + 2 * shape.pad; break;
    case Padding::kRightBottom: tile_row_length_ = Even(static_cast<std::uint64_t>(g.width) + 1); break;
  }
  // Windows stay on real rows and columns or on the padding the variant adds.
  const int extra = shape.padding == Padding::kAllSides ? 2 * shape.pad
                    : shape.padding == Padding::kRightBottom ? 1 : 0;
  if (static_cast<std::int64_t>(g.out_height - 1) * shape.stride_h + shape.kernel_h > g.height + extra ||
      static_cast<std::int64_t>(g.out_width - 1) * shape.stride_w + shape.kernel_w > g.width + extra) {
    SetReason(9);
    return false;
  }
  const auto rows_in_slice = static_cast<std::int64_t>(kSliceFloats / tile_row_length_);
  std::int64_t n = 0;
  if (shape.padding == Padding::kAllSides) {
    n = shape.kernel_h == 3 && shape.stride_h == 2 ? (rows_in_slice - 2 * shape.pad - 1) / 2 + 1
                                                   : rows_in_slice - 2 * shape.pad;
  } else {
    n = (rows_in_slice - shape.kernel_h) / shape.stride_h + 1;
  }
  tile_out_rows_ = static_cast<int>(std::min<std::int64_t>(n, g.out_height));
  const std::uint64_t tile_in_rows =
      static_cast<std::uint64_t>(tile_out_rows_ - 1) * shape.stride_h + shape.kernel_h;
  // The windows of a row must stay inside the staged row, a tile inside its
  // slice, and the tile's output rows inside theirs.
  if (n <= 0 ||
      static_cast<std::uint64_t>(g.out_width - 1) * shape.stride_w + shape.kernel_w > tile_row_length_ ||
      tile_in_rows * tile_row_length_ > kSliceFloats ||
      static_cast<std::uint64_t>(tile_out_rows_) * g.even_out_width > kSliceFloats) {
    SetReason(9);
    return false;
  }
  if (!PlaceOutput(out_plane_, g.channels)) {
    SetReason(2);
    return false;
  }
  return true;
}

void PoolingFunc::Stage(const float* plane, int first_out_row, int out_rows, float* slice) const {
  const int top = shape_.padding == Padding::kAllSides ? shape_.pad : 0;
  const int left = top;
  const int first_in_row = first_out_row * shape_.stride_h - top;
  const int rows = (out_rows - 1) * shape_.stride_h + shape_.kernel_h;
  const int width = geometry_.width;
  for (int r = 0; r < rows; ++r) {
    float* target = slice + r * tile_row_length_;
    const int y = first_in_row + r;
    if (shape_.padding == Padding::kNone) {
      // Rows come straight from the plane; windows never reach past its width.
      std::memcpy(target, plane + y * in_row_, in_row_ * 4);
      continue;
    }
    std::fill_n(target, tile_row_length_, pad_value_);
    if (y >= 0 && y < geometry_.height) std::memcpy(target + left, plane + y * in_row_, width * 4);
  }
}

void PoolingFunc::SyncEMU(const float* slice, float* result, int first_out_row, int out_rows) const {
  const auto& g = geometry_;
  for (int y = 0; y < out_rows; ++y) {
    float* row = result + y * g.even_out_width;
    for (int x = 0; x < g.out_width; ++x) {
      row[x] = Reduce(slice + y * shape_.stride_h * tile_row_length_ + x * shape_.stride_w,
                      tile_row_length_);
    }
    // The padding column of an odd width holds no data.
    for (int x = g.out_width; x < g.even_out_width; ++x) row[x] = 0.0f;
    FinishRow(row, first_out_row + y);
  }
}

bool PoolingFunc::Operate() {
  const auto& g = geometry_;
  for (int c = 0; c < g.channels; ++c) {
    const float* plane = ChannelPlane(0, c, in_plane_);
    float* target = out + c * out_plane_;
    int buffer = 0;
    for (int first = 0; first < g.out_height; first += tile_out_rows_) {
      const int rows = std::min(tile_out_rows_, g.out_height - first);
      float* slice = context.engine->staging_slice(buffer);
      float* result = context.engine->result_slice(buffer);
      Stage(plane, first, rows, slice);
      SyncEMU(slice, result, first, rows);
      std::memcpy(target + static_cast<std::uint64_t>(first) * g.even_out_width, result,
                  static_cast<std::uint64_t>(rows) * g.even_out_width * 4);
      buffer = 1 - buffer;
    }
  }
  return true;
}

}  // namespace kova::emulator
