#pragma once

// Sigmoid and Abs: one operand, one value per value, no parameters.

#include "element_wise.h"

namespace kova::emulator {

class C_OnePlaneFunc : public ElementWiseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;

 protected:
  void SyncEMU() override;
  virtual float Apply(float a) const = 0;

  qb3340::S_SigmoidHeader header_copy{};
};

class C_SigmoidBlock : public C_OnePlaneFunc {
 protected:
  float Apply(float a) const override;
};

class C_Abs : public C_OnePlaneFunc {
 protected:
  float Apply(float a) const override;
};

}  // namespace kova::emulator
