/*
 * Max pooling on the shared pooling tiles: Init and Dump read its own record copy, and Reduce
 * keeps each window's largest value.
 */
#pragma once

#include "pooling.h"

namespace kova::emulator {

class C_MaxPooling : public PoolingFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  DumpShape Dump() const override;

 protected:
  float Reduce(const float* corner, std::uint64_t row_length) const override;

 private:
  qb3340::S_MaxPoolingHeader header_copy{};
};

}  // namespace kova::emulator
