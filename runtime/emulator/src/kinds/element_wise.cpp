/*
 * Runs the element-wise kinds on a shared tile loop. SetUpTiles is called by each kind during
 * set-up. It splits the output into tiles of whole rows that fit a bank slice, checks the
 * operands' channels and picks the slices. For every output channel, Operate copies each tile of
 * one or two operands into the current buffer's slices, writes the sync words and calls the kind's
 * SyncEMU. It copies out the previous tile's result while the two buffers alternate, and
 * SetChannelWords lets a kind set words 8 and 9 before a channel's tiles run.
 */
#include "element_wise.h"

#include <algorithm>
#include <cstring>

#include "../plane_layout.h"
#include "kova/qb3340/engine_rules.h"

namespace kova::emulator {

bool ElementWiseFunc::SetUpTiles(int width, int height, int n_channels, int operands) {
  operands_ = operands;
  const qb3340::OutputShape output{width, height, n_channels};
  // A vector (1 x 1 tensor) is one channel of one row: each operand must
  // then be one source that holds all its values.
  vector_ = IsVector(width, height);
  if (vector_) {
    // With one operand the second index is 0, so source 0 is simply checked twice.
    const std::size_t second = operands == 2 ? LastSourceGroup() : 0;
    if (sources.empty() || sources[0].channels < n_channels ||
        sources[second].channels < n_channels) {
      SetReason(9);
      return false;
    }
    // The vector becomes one row of n_channels values in a single channel.
    width = n_channels;
    n_channels = 1;
  }
  width_ = width;
  height_ = height;
  n_channels_ = n_channels;
  row_length_ = Even(static_cast<std::uint64_t>(width));
  // A row wider than a slice cannot be staged.
  if (!qb3340::RowFitsSlice(width) || height <= 0 || n_channels <= 0) {
    SetReason(9);
    return false;
  }
  plane_ = PlaneFloats(width, height);
  tile_rows_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(kSliceFloats / row_length_, static_cast<std::uint64_t>(height)));
  full_tiles_ = static_cast<std::uint32_t>(height) / tile_rows_;
  rest_rows_ = static_cast<std::uint32_t>(height) - full_tiles_ * tile_rows_;
  tile_floats_ = Round64(row_length_ * tile_rows_);
  rest_floats_ = Round64(row_length_ * rest_rows_);
  // Every operand must bring the channels the layer reads.
  const std::size_t second = operands == 2 ? LastSourceGroup() : 0;
  if (SourceChannels(0) < n_channels || SourceChannels(second) < n_channels) {
    SetReason(9);
    return false;
  }
  // Operand 0 uses bank slices 2 and 3, operand 1 uses slices 4 and 5, and the results use slices
  // 6 and 7, one of each per buffer.
  static constexpr int kOperandSlices[2][2] = {{2, 3}, {4, 5}};
  for (int buffer = 0; buffer < 2; ++buffer) {
    for (int operand = 0; operand < 2; ++operand) {
      slices_[operand][buffer] = context.engine->bank_slices[kOperandSlices[operand][buffer]];
    }
    slices_[2][buffer] = context.engine->bank_slices[6 + buffer];
  }
  return PlaceOutput(qb3340::OutputOf(static_cast<std::int32_t>(type), output));
}

void ElementWiseFunc::CopyOut(const float* result, float* destination, std::uint32_t rows,
                              std::uint64_t tile_floats) const {
  // A whole rounded tile when the destination is aligned, else just the rows.
  const bool aligned = reinterpret_cast<std::uintptr_t>(destination) % 16 == 0;
  // Sizes are in floats and memcpy takes bytes, hence the factor 4.
  std::memcpy(destination, result, (aligned ? tile_floats : row_length_ * rows) * 4);
}

bool ElementWiseFunc::Operate() {
  const std::size_t second = operands_ == 2 ? LastSourceGroup() : 0;
  std::uint32_t* words = sync();
  for (int c = 0; c < n_channels_; ++c) {
    const float* inputs[2] = {ChannelPlane(0, c, plane_), ChannelPlane(second, c, plane_)};
    float* plane = out + static_cast<std::uint64_t>(c) * plane_;
    SetChannelWords(c);
    std::uint32_t buffer = 0;
    // tiles exceeds full_tiles_ exactly when there are rest rows.
    const std::uint32_t tiles = full_tiles_ + (rest_rows_ > 0 ? 1 : 0);
    for (std::uint32_t t = 0; t < tiles; ++t) {
      const bool rest = t == full_tiles_;
      const std::uint32_t rows = rest ? rest_rows_ : tile_rows_;
      const std::uint64_t floats = rest ? rest_floats_ : tile_floats_;
      const std::uint64_t offset = static_cast<std::uint64_t>(t) * tile_rows_ * row_length_;
      for (int operand = 0; operand < operands_; ++operand) {
        std::memcpy(operand_slice(operand, buffer), inputs[operand] + offset, floats * 4);
      }
      words[kSyncBuffer] = buffer;
      words[kSyncLastTile] = t + 1 == tiles ? 1 : 0;
      words[kSyncRowLength] = static_cast<std::uint32_t>(row_length_);
      words[kSyncRows] = rows;
      SyncEMU();
      // This step has just filled result_slice(buffer), so tile t - 1 is taken from the other
      // buffer, and it is always a full tile. With 3 tiles, the results of tiles 0 and 1 go out
      // here and tile 2's after the loop.
      if (t > 0) {
        CopyOut(result_slice(1 - buffer), plane + offset - tile_rows_ * row_length_, tile_rows_,
                tile_floats_);
      }
      buffer = 1 - buffer;
    }
    // After the last flip, 1 - buffer names the buffer of the last tile.
    const std::uint64_t last_offset =
        static_cast<std::uint64_t>(tiles - 1) * tile_rows_ * row_length_;
    CopyOut(result_slice(1 - buffer), plane + last_offset,
            tiles > full_tiles_ ? rest_rows_ : tile_rows_,
            tiles > full_tiles_ ? rest_floats_ : tile_floats_);
    // The padding column holds no data: keep it zero so nothing downstream
    // depends on what the engine step left there.
    if (width_ % 2 != 0) {
      // Runs after every copy of the channel, since an aligned CopyOut writes whole rounded tiles,
      // padding included.
      for (int y = 0; y < height_; ++y) plane[y * row_length_ + width_] = 0.0f;
    }
  }
  return true;
}

}  // namespace kova::emulator
