#pragma once

// GlobalAverage: each channel's whole plane is staged in a slice and
// averaged into one value; the output is C contiguous floats.

#include "../base_func.h"

namespace kova::emulator {

class C_GlobalAverage : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return plane_; }
  bool OutputIsVector() const override { return true; }
  DumpShape Dump() const override;

 private:
  float SyncEMU() const;

  qb3340::S_GlobalAveragePoolingHeader header_copy{};
  std::uint64_t row_length_ = 0, plane_ = 0;
  float average_factor_ = 0.0f;
};

}  // namespace kova::emulator
