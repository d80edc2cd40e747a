#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "kova/vxu.h"

namespace kova::testing {

// Plays the cluster CPU for a few vector-core server threads over one
// cluster's bank block.
class VectorCoreHarness {
 public:
  explicit VectorCoreHarness(std::uint32_t cores = 1);
  ~VectorCoreHarness();

  // Posts a request and waits until the core has taken it.
  void Request(std::uint32_t core, std::uint32_t function,
               std::initializer_list<std::size_t> params);
  // Waits until the core reports completion.
  void Await(std::uint32_t core);
  void Call(std::uint32_t core, std::uint32_t function, std::initializer_list<std::size_t> params) {
    Request(core, function, params);
    Await(core);
  }
  // Joins a core whose server has left its loop.
  void JoinEnded(std::uint32_t core);

  ddr::VXUInterproc& Interproc(std::uint32_t core);
  float* Bank(std::uint32_t core, std::uint32_t bank);

 private:
  std::unique_ptr<std::uint8_t[]> block_;
  std::vector<VXU> cores_;
  std::vector<std::thread> threads_;
};

inline std::size_t Address(const void* p) { return reinterpret_cast<std::size_t>(p); }
std::size_t FloatBits(float value);

}  // namespace kova::testing
