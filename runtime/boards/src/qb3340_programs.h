#pragma once

// The QB3340 family's board programs, carried in the runtime.

#include <cstdint>

namespace kova {

struct QB3340Program {
  const void* data = nullptr;  // null when the runtime carries no such program
  std::uint64_t size = 0;
};

inline constexpr const char* kCore0Program = "VXU_0.binary";
inline constexpr const char* kCore1Program = "VXU_1.binary";
inline constexpr const char* kBlinkProgram = "blink_tza.abs";
// The library's time-out for the calls after a program load.
inline constexpr std::uint32_t kProgramTimeout = 1000000;

// The program of that file name; empty when there is none or several.
QB3340Program FindQB3340Program(const char* name) noexcept;

}  // namespace kova
