#pragma once

// A kind this emulator does not compute yet: refused at set-up as a
// geometry it does not support, so no network runs with wrong numbers.

#include "../base_func.h"

namespace kova::emulator {

class C_Unsupported : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t>, std::span<const float>) override {
    SetReason(9);
    return false;
  }
  bool Operate() override { return false; }
  std::uint64_t InputPlaneFloats() const override { return 0; }
};

}  // namespace kova::emulator
