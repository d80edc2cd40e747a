/*
 * Add and Mul share one element-wise path in C_TwoOperandFunc, which reads both operands, applies
 * Combine and then the activation. Each subclass only supplies Combine, a + b or a × b, and only
 * Add defines a dump shape here.
 */
#pragma once

// Add and Mul: two operands element by element, then the activation.

#include "element_wise.h"

namespace kova::emulator {

class C_TwoOperandFunc : public ElementWiseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;

 protected:
  void SetChannelWords(int c) override;
  void SyncEMU() override;
  virtual float Combine(float a, float b) const = 0;

  qb3340::S_AddHeader header_copy{};
};

class C_Add : public C_TwoOperandFunc {
 public:
  DumpShape Dump() const override;

 protected:
  float Combine(float a, float b) const override { return a + b; }
};

class C_Mul : public C_TwoOperandFunc {
 protected:
  float Combine(float a, float b) const override { return a * b; }
};

}  // namespace kova::emulator
