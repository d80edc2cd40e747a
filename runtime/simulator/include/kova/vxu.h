#pragma once

#include <cstdint>

#include "kova/ddr.h"

namespace kova {

// One vector core: a server that waits for remote calls from its cluster
// CPU in its VXUInterproc and runs the requested kernel.
class VXU {
 public:
  static constexpr std::uint32_t FIRST_WORKING_BANK = 2;

  // Serves requests until the CPU sends exit (or any code without a
  // kernel). `banks` are the core's eight banks; bank 0 holds its
  // VXUInterproc.
  static void Run(VXU& object, std::uint32_t core_number, std::uint8_t* banks[VXU_BANKS]);

  std::uint32_t core_number = 0;
  ddr::VXUInterproc* vxu_interproc = nullptr;
  float* working_banks[VXU_BANKS - FIRST_WORKING_BANK] = {};

  float* Bank(std::uint32_t bank) const { return working_banks[bank - FIRST_WORKING_BANK]; }
};

}  // namespace kova
