#pragma once

// Dense: the input gathered into one vector, multiplied by the packed filter
// rows chunk by chunk, the bias added, then the activation. The output is a
// 1 x 1 tensor of n_filters values.

#include "../base_func.h"

namespace kova::emulator {

class C_Dense : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }
  bool OutputIsVector() const override { return true; }
  DumpShape Dump() const override;

 private:
  bool CheckChunks() const;
  void GatherInput(float* vector) const;
  void SyncEMU(const float* vector, int first_filter, int filters) const;

  qb3340::S_DenseHeader header_copy{};
  std::span<const float> weights_;
  bool one_pixel_ = false;  // a 1 x 1 input: its channels are one row
  std::uint64_t in_plane_ = 0;
  float* vector_ = nullptr;
};

}  // namespace kova::emulator
