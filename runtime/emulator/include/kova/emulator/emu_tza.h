#pragma once

// The host emulator of the QB3340 network engine: builds the layers of a
// Config Block and runs them with float kernels on the host.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kova/anonymous_mapping.h"
#include "kova/emulator/engine_records.h"
#include "kova/emulator/tz_allocator.h"

namespace kova::emulator {

class C_DeepNN;
struct EngineTables;

class C_EMU_TZA {
 public:
  C_EMU_TZA();
  virtual ~C_EMU_TZA();
  C_EMU_TZA(const C_EMU_TZA&) = delete;
  C_EMU_TZA& operator=(const C_EMU_TZA&) = delete;

  // Builds the network from a copy of the model words, so the caller may
  // free them afterwards. False leaves the reason in debug_info.
  bool Init(std::span<const std::uint32_t> model, bool dump_inputs, bool dump_outputs,
            const std::string& dump_directory);
  // One pass over the input tensor (planes of the model's input); results go
  // to the destinations of the current bank of info. False when the input is
  // too short, a layer failed (debug_info tells which) or the scratch pool
  // ran out.
  bool Operate(std::span<const float> input, S_TZInfo& info);
  void Release();

  S_DebugInfo debug_info{};
  C_TZAllocator allocator;
  S_TZInfo info{};  // slots 0 and 1: the input planes

  const C_DeepNN* network() const { return network_.get(); }
  std::uint32_t result_bank() const;
  // How far into the scratch pool the passes so far have reached: the end
  // of the highest block it handed out (0 before Init).
  std::uint64_t pool_peak_floats() const;

 private:
  std::unique_ptr<C_DeepNN> network_;
  std::unique_ptr<EngineTables> engine_;
  std::vector<std::uint32_t> model_;
  std::unique_ptr<AnonymousMapping> arena_;
  std::unique_ptr<float[]> bank_image_[2];
  std::unique_ptr<float[]> work_buffer_[2];
  std::unique_ptr<std::uint32_t[]> sync_block_;
  std::uint64_t input_floats_ = 0;
};

}  // namespace kova::emulator
