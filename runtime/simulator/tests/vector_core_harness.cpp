/*
 * Plays the cluster CPU for vector-core server threads: it zeroes each used core's record at the
 * start of its bank 0, starts one server per core, and drives calls through that record's RPC and
 * barrier; the destructor sends running servers an exit call, then joins them.
 */
#include "vector_core_harness.h"

#include <bit>
#include <cstring>

#include "kova/vector_core_calls.h"

namespace kova::testing {

namespace {
constexpr std::size_t kCoreBytes = std::size_t{VXU_BANKS} * VXU_BANK_SIZE;
}

// Widens a float's bit pattern for an RPC parameter: 1.0f gives 0x3F800000.
std::size_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

VectorCoreHarness::VectorCoreHarness(std::uint32_t cores)
    : block_(new std::uint8_t[kCoreBytes * VXU_IN_CLUSTER]), cores_(cores) {
  // Unwritten bank bytes show as 0xCC; records are zeroed before any server starts reading them.
  std::memset(block_.get(), 0xCC, kCoreBytes * VXU_IN_CLUSTER);
  for (std::uint32_t c = 0; c < cores; ++c)
    std::memset(&Interproc(c), 0, sizeof(ddr::VXUInterproc));
  for (std::uint32_t c = 0; c < cores; ++c) {
    threads_.emplace_back([this, c] {
      std::uint8_t* banks[VXU_BANKS];
      for (std::uint32_t b = 0; b < VXU_BANKS; ++b)
        banks[b] = block_.get() + c * kCoreBytes + b * VXU_BANK_SIZE;
      VXU::Run(cores_[c], c, banks);
    });
  }
}

VectorCoreHarness::~VectorCoreHarness() {
  // Cores already joined through JoinEnded are skipped.
  for (std::uint32_t c = 0; c < threads_.size(); ++c) {
    if (threads_[c].joinable()) {
      Request(c, ddr::RPC::exit, {});
      threads_[c].join();
    }
  }
}

void VectorCoreHarness::Request(std::uint32_t core, std::uint32_t function,
                                std::initializer_list<std::size_t> params) {
  // A call the CPU released is reported before the record is written again.
  AwaitReport(Interproc(core));
  ddr::RPC& rpc = Interproc(core).rpc;
  std::size_t i = 0;
  for (std::size_t value : params) rpc.params[i++] = value;
  // Parameters and function are in place before the barrier hands the record over.
  rpc.function = function;
  Interproc(core).cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

void VectorCoreHarness::Await(std::uint32_t core) { AwaitCall(Interproc(core)); }

void VectorCoreHarness::JoinEnded(std::uint32_t core) { threads_[core].join(); }

ddr::VXUInterproc& VectorCoreHarness::Interproc(std::uint32_t core) {
  return *reinterpret_cast<ddr::VXUInterproc*>(block_.get() + core * kCoreBytes);
}

float* VectorCoreHarness::Bank(std::uint32_t core, std::uint32_t bank) {
  return reinterpret_cast<float*>(block_.get() + core * kCoreBytes + bank * VXU_BANK_SIZE);
}

}  // namespace kova::testing
