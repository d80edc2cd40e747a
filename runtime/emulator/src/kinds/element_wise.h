#pragma once

// The engine model the element-wise kinds share: per output channel, tiles
// of whole rows are copied into bank slices, the parameter words are set, the
// kind's engine step computes the tile into a result slice, and the result of
// the previous tile is copied out while two sets of slices alternate.

#include "../base_func.h"

namespace kova::emulator {

// Words of sync_param the element-wise engine steps read.
enum SyncWord : int {
  kSyncBuffer = 4,
  kSyncLastTile = 5,
  kSyncRowLength = 6,
  kSyncRows = 7,
  kSyncWord8 = 8,
  kSyncWord9 = 9,
};

class ElementWiseFunc : public C_BaseFunc {
 public:
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return vector_ ? 1 : plane_; }
  bool OutputIsVector() const override { return vector_; }

 protected:
  // Common set-up: output size, tiles, slice addresses. operands: 1 or 2.
  bool SetUpTiles(int width, int height, int n_channels, int operands);
  // Words 8 and 9 for channel c.
  virtual void SetChannelWords(int c) { (void)c; }
  // The engine step on the slices of buffer sync_param[4].
  virtual void SyncEMU() = 0;

  float* operand_slice(int operand, int buffer) const { return slices_[operand][buffer]; }
  float* result_slice(int buffer) const { return slices_[2][buffer]; }
  std::uint32_t* sync() const { return context.engine->sync_param; }
  // Values of the current tile.
  std::uint32_t TileValues() const { return sync()[kSyncRows] * sync()[kSyncRowLength]; }

 private:
  void CopyOut(const float* result, float* destination, std::uint32_t rows,
               std::uint64_t tile_floats) const;

  int width_ = 0, height_ = 0, n_channels_ = 0, operands_ = 1;
  bool vector_ = false;
  std::uint64_t row_length_ = 0, plane_ = 0;
  std::uint32_t tile_rows_ = 0, full_tiles_ = 0, rest_rows_ = 0;
  std::uint64_t tile_floats_ = 0, rest_floats_ = 0;
  float* slices_[3][2] = {};
};

}  // namespace kova::emulator
