#pragma once

// Kinds the engine accepts but the emulator does not compute (Transpose,
// MatMul, Slice, ConvTranspose, Reshape): they take no output, so the
// builder refuses a network that reads one of them or returns it.

#include "../base_func.h"

namespace kova::emulator {

class C_NotEmulated : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t>, std::span<const float>) override { return true; }
  bool Operate() override { return true; }
  std::uint64_t InputPlaneFloats() const override { return 0; }
};

}  // namespace kova::emulator
