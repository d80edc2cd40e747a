/*
 * Scale on the element-wise tiles: Init checks and keeps the weights span, and SetChannelWords
 * hands one channel's factors to SyncEMU through sync words.
 */
#pragma once

#include <algorithm>

#include "element_wise.h"

namespace kova::emulator {

class C_Scale : public ElementWiseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  DumpShape Dump() const override;

 protected:
  void SetChannelWords(int c) override;
  void SyncEMU() override;

 private:
  qb3340::S_ScaleHeader header_copy{};
  std::span<const float> weights_;
};

}  // namespace kova::emulator
