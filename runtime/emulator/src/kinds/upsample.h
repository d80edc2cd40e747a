#pragma once

// Upsample: nearest-neighbour enlargement by an integer factor, each
// channel's whole plane staged in a slice.

#include "../base_func.h"

namespace kova::emulator {

class C_Upsample : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }
  DumpShape Dump() const override;

 private:
  void SyncEMU(const float* input, float* result) const;

  qb3340::S_UpsamleHeader header_copy{};
  std::uint64_t in_row_ = 0, in_plane_ = 0, out_row_ = 0, out_plane_ = 0;
};

}  // namespace kova::emulator
