#pragma once

// Convolution as the engine runs it: for every block of output rows and
// every channel group, one item row per output pixel (the group's kernel
// windows and a 1.0 for the bias), multiplied by the group's packed weight
// table and accumulated over the groups; then the activation, and the
// block's columns are moved into the output planes.

#include "../base_func.h"

namespace kova::emulator {

class C_Convolution : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }
  bool OutputIsVector() const override { return header_copy.conv.output_plane_words == 1; }
  DumpShape Dump() const override;

 private:
  bool CheckTiling() const;
  // Items of one channel group for output rows [first_row, first_row + rows).
  void MakeItems(int first_channel, int channels, int first_row, int rows, float* items) const;
  void SyncEMU(const float* items, const float* weights, float* products, int pixels,
               bool first_group) const;
  void Activate(float* products, int pixels) const;

  qb3340::S_ConvolutionHeader header_copy{};
  std::span<const float> weights_;
  const float* slopes_ = nullptr;
  std::uint64_t in_row_ = 0, in_plane_ = 0;
  float* item_slices_[2] = {};
  float* product_buffer_ = nullptr;
};

}  // namespace kova::emulator
