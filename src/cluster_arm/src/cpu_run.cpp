#include <atomic>
#include <vector>

#include "kova/cpu.h"
#include "kova/tick_counter.h"

namespace kova {

namespace {

// The simulated timer register: nothing counts it down.
const volatile std::uint32_t kStoppedTimer = 0;

void Publish(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_release);
}

}  // namespace

void CPU::Run(std::uint32_t cluster, std::uint8_t* ddr_bases[CLUSTERS], std::uint8_t* (*banks)[VXU_BANKS]) {
  cluster_number = cluster;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    vxu_interproc[c] = reinterpret_cast<ddr::VXUInterproc*>(banks[c][0]);
  }
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    cpu_interproc[k] = reinterpret_cast<ddr::CPUInterproc*>(ddr_bases[k]);
    model_headers[k] = &cpu_interproc[k]->model_header;
  }
  ddr::CPUInterproc& own = *cpu_interproc[cluster_number];
  is_multi_unit = own.model_header.is_multi_unit != 0;
  CorrectModelAddresses();

  own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // start handshake
  DIT_TickCounter ticks(&kStoppedTimer);
  for (;;) {
    own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // frame opens
    const std::uint32_t functions = own.model_header.functions;
    if (functions == 0) {
      StopCores();
      return;
    }
    std::vector<std::uint32_t> function_ticks(functions);
    Publish(own.is_busy, 1);
    own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // the host's input is in place
    for (std::uint32_t k = 0; k < functions; ++k) {
      ticks.StartInterval();
      RunFunction(k);
      if (Header(k).last != nullptr) Collect(k);
      function_ticks[k] = ticks.FinishInterval();
    }
    std::uint32_t total = 0;
    for (std::uint32_t t : function_ticks) total += t;
    // The host may read the debug words at any time; each word is whole.
    std::atomic_ref<std::uint32_t>(own.debug[0]).store(total, std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < functions && i < DEBUG_BUFFER_SIZE - 1; ++i) {
      std::atomic_ref<std::uint32_t>(own.debug[1 + i]).store(function_ticks[i], std::memory_order_relaxed);
    }
    own.fps = ticks.FPS(total);
    Publish(own.is_busy, 0);  // releases the outputs to the host
  }
}

void CPU::RunFunction(std::uint32_t number) {
  const ddr::FuncHeader& header = Header(number);
  switch (header.type) {
    case ddr::initialization: Initialization(header); break;
    case ddr::abs: Abs(header); break;
    case ddr::clip: Clip(header); break;
    case ddr::concatenation: Concatenation(header); break;
    case ddr::flatten: Flatten(header); break;
    case ddr::global_average_pooling: GlobalAveragePooling(header); break;
    case ddr::scale: Scale(header); break;
    case ddr::sigmoid: Sigmoid(header); break;
    default: break;  // kinds without a handler in this build, and unknown kinds
  }
}

void CPU::StopCores() {
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    vxu_interproc[c]->rpc.function = ddr::RPC::exit;
    vxu_interproc[c]->cpu_vxu_sync.Sync(CPU_SYNC_NUM);
  }
}

void CPU::ClusterSync() {
  if (is_multi_unit) cpu_interproc[0]->cpus_sync.Sync(cluster_number);
}

void CPU::Request(std::uint32_t core, std::uint32_t function, const RpcParams& params) {
  ddr::RPC& rpc = vxu_interproc[core]->rpc;
  for (std::uint32_t i = 0; i < params.count; ++i) rpc.params[i] = params.values[i];
  rpc.function = function;
  vxu_interproc[core]->cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

void CPU::Await(std::uint32_t core) { vxu_interproc[core]->cpu_vxu_sync.Sync(CPU_SYNC_NUM); }

}  // namespace kova
