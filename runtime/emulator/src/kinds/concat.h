#pragma once

// Concat: along the channels (axis 0) it is virtual, never run: its readers
// take its sources as their own. Along the width (axis 2) it joins the rows
// of its two operands.

#include "../base_func.h"

namespace kova::emulator {

class C_Concat : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  bool IsVirtualConcat() const override { return header_copy.axis == 0; }
  std::uint64_t InputPlaneFloats() const override;
  DumpShape Dump() const override;
  // Set while linking: the axis decides whether later layers look through it.
  void KeepRecord(std::span<const std::uint32_t> record) override;

 private:
  qb3340::S_ConcatHeader header_copy{};
};

}  // namespace kova::emulator
