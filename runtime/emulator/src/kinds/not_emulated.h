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

// LSTM layers read the source of a Transpose in front of them as it is:
// their records already describe the sequence they read (the reader keeps a
// Transpose that feeds an LSTM for that). Any other reader is refused like
// a reader of the other kinds.
class C_Transpose : public C_NotEmulated {
 public:
  bool HandsSourcesToSequenceReaders() const override { return true; }
};

}  // namespace kova::emulator
