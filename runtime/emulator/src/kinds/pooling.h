#pragma once

// The engine model of the pooling kinds: per channel, tiles of output rows
// whose input rows (padded where the variant pads) are staged in a slice;
// the engine step reduces every window of the tile into a result slice,
// which is copied to the output plane.

#include <limits>

#include "../base_func.h"

namespace kova::emulator {

enum class Padding { kNone, kAllSides, kRightBottom };

struct PoolShape {
  int variant = 0;
  int kernel_w = 0, kernel_h = 0, stride_w = 0, stride_h = 0;
  Padding padding = Padding::kNone;
  int pad = 0;  // rows and columns added on each side (all sides)
};

class PoolingFunc : public C_BaseFunc {
 public:
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }

 protected:
  struct Geometry {
    int width, height, out_width, out_height, even_out_width, channels;
  };
  // Tiles and slices for the chosen variant; false (reason 9) when the
  // geometry does not fit the slices or the windows leave the tile.
  bool SetUpTiles(const Geometry& geometry, const PoolShape& shape, float pad_value);
  // One output value from the window whose top-left corner is given; row
  // length L of the staged tile.
  virtual float Reduce(const float* corner, std::uint64_t row_length) const = 0;
  // Applied to a finished output row (AvgPooling's border correction).
  virtual void FinishRow(float* row, int plane_row) const { (void)row, (void)plane_row; }

  PoolShape shape_;
  Geometry geometry_{};

 private:
  void Stage(const float* plane, int first_out_row, int out_rows, float* slice) const;
  void SyncEMU(const float* slice, float* result, int first_out_row, int out_rows) const;

  float pad_value_ = 0.0f;
  std::uint64_t in_row_ = 0, in_plane_ = 0, tile_row_length_ = 0, out_plane_ = 0;
  int tile_out_rows_ = 0;
};

inline constexpr float kLowestFloat = -std::numeric_limits<float>::max();

}  // namespace kova::emulator
