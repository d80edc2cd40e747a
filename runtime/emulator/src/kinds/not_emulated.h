#pragma once

// Kinds the engine accepts but computes nothing for (their rows in
// kova/qb3340/block_kinds.h say so): they take no output, so the builder
// refuses a network that reads one of them or returns it, but for an LSTM
// reading the source of a Transpose in front of it.

#include "../base_func.h"

namespace kova::emulator {

class C_NotEmulated : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t>, std::span<const float>) override { return true; }
  bool Operate() override { return true; }
  std::uint64_t InputPlaneFloats() const override { return 0; }
};

}  // namespace kova::emulator
