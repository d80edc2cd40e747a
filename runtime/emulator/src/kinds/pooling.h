#pragma once

// The engine model of the pooling kinds: per channel, tiles of output rows
// whose input rows (padded where the variant pads) are staged in a slice;
// the engine step reduces every window of the tile into a result slice,
// which is copied to the output plane.

#include <limits>

#include "../base_func.h"
#include "kova/qb3340/engine_rules.h"

namespace kova::emulator {

class PoolingFunc : public C_BaseFunc {
 public:
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }
  bool OutputIsVector() const override { return out_plane_ == 1; }

 protected:
  struct Geometry {
    int width, height, out_width, out_height, even_out_width, channels;
  };
  // Tiles and slices for the variant (null: none runs the record); false
  // (reason 9) when the geometry does not fit the slices or the windows
  // leave the tile.
  bool SetUpTiles(const Geometry& geometry, const qb3340::PoolingVariant* variant, int pad,
                  float pad_value);
  // One output value from the window whose top-left corner is given; row
  // length L of the staged tile.
  virtual float Reduce(const float* corner, std::uint64_t row_length) const = 0;
  // Applied to a finished output row (AvgPooling's border correction).
  virtual void FinishRow(float* row, int plane_row) const { (void)row, (void)plane_row; }

  qb3340::PoolingVariant variant_{};
  Geometry geometry_{};

 private:
  void Stage(const float* plane, int first_out_row, int out_rows, float* slice) const;
  void SyncEMU(const float* slice, float* result, int first_out_row, int out_rows) const;

  float pad_value_ = 0.0f;
  int pad_ = 0;
  std::uint64_t in_row_ = 0, in_plane_ = 0, tile_row_length_ = 0, out_plane_ = 0;
  int tile_out_rows_ = 0;
};

inline constexpr float kLowestFloat = -std::numeric_limits<float>::max();

}  // namespace kova::emulator
