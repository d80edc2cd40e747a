/*
 * Runs one cluster's CPU. It wires pointers to each vector core's interprocessor block and to
 * every cluster's CPUInterproc and model header, corrects the model's addresses and initializes
 * the three kernel dispatchers. It then serves frames until the host posts zero functions. Each
 * frame runs the functions in order, mapping each header's type to a member handler through
 * HandlerOf and OwnHandlerOf, and collects functions that have a last pointer. Per-function ticks
 * and fps are published before is_busy is cleared.
 */
#include <atomic>
#include <cstdlib>
#include <vector>

#include "kova/cpu.h"
#include "kova/function_kinds.h"
#include "kova/platform.h"
#include "tensor_dispatchers.h"
#include "tick_counter.h"

namespace kova {

namespace {

// The simulated timer register: nothing counts it down.
const volatile std::uint32_t kStoppedTimer = 0;

// A release store: writes made before it become visible to a reader that loads the word with
// acquire ordering.
void Publish(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_release);
}

}  // namespace

void CPU::Run(std::uint32_t cluster, std::uint8_t* ddr_bases[CLUSTERS],
              std::uint8_t* (*banks)[VXU_BANKS]) {
  // Must be set first, since CorrectModelAddresses and LinkOf both use cluster_number.
  cluster_number = cluster;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    // Core c's interprocessor block sits at the start of its bank 0.
    vxu_interproc[c] = reinterpret_cast<ddr::VXUInterproc*>(banks[c][0]);
  }
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    cpu_interproc[k] = reinterpret_cast<ddr::CPUInterproc*>(ddr_bases[k]);
    model_headers[k] = &cpu_interproc[k]->model_header;
  }
  ddr::CPUInterproc& own = *cpu_interproc[cluster_number];
  // Read before CorrectModelAddresses, which branches on is_multi_unit.
  is_multi_unit = own.model_header.is_multi_unit != 0;
  CorrectModelAddresses();
  KernelProcessingDispatcher* const kernel_dispatchers[] = {
      &convolution_dispatcher, &depthwise_convolution_dispatcher, &pooling_dispatcher};
  for (KernelProcessingDispatcher* dispatcher : kernel_dispatchers) {
    // The kernel dispatchers keep this link and these banks across all frames, unlike the tensor
    // dispatchers, which are built per call.
    dispatcher->Initialization(LinkOf(*this), banks);
  }

  own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // start handshake
  DIT_TickCounter ticks(&kStoppedTimer);
  for (;;) {
    own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // frame opens
    // Read afresh every frame from this cluster's own header; zero is the signal to shut down.
    const std::uint32_t functions = own.model_header.functions;
    if (functions == 0) {
      // The kept weight columns belong to this model; the cores have ended.
      StopCores();
      ForgetWeightColumns();
      return;
    }
    // Allocated anew each frame, sized to that frame's function count.
    std::vector<std::uint32_t> function_ticks(functions);
    // Marked busy before waiting for the host's input.
    Publish(own.is_busy, 1);
    own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // the host's input is in place
    for (std::uint32_t k = 0; k < functions; ++k) {
      ticks.StartInterval();
      RunFunction(k);
      // Collect begins with ClusterSync, so every cluster must reach it for the same functions.
      if (Header(k).last != nullptr) Collect(k);
      function_ticks[k] = ticks.FinishInterval();
    }
    std::uint32_t total = 0;
    for (std::uint32_t t : function_ticks) total += t;
    // The host may read the debug words at any time; each word is whole.
    std::atomic_ref<std::uint32_t>(own.debug[0]).store(total, std::memory_order_relaxed);
    // debug[0] holds the total and debug[1 + i] holds function i's ticks, up to DEBUG_BUFFER_SIZE
    // - 1 functions; any later functions are not recorded.
    for (std::uint32_t i = 0; i < functions && i < DEBUG_BUFFER_SIZE - 1; ++i) {
      std::atomic_ref<std::uint32_t>(own.debug[1 + i])
          .store(function_ticks[i], std::memory_order_relaxed);
    }
    own.fps = ticks.FPS(total);
    // Cleared last, after the debug words and fps are written.
    platform::StoreAndWake(own.is_busy,
                           0);  // releases the outputs to a host asleep in a status read
  }
}

// An unknown type yields nullptr. Both strips kinds share Strips, binary and pooling go to their
// dispatchers, and own kinds are looked up by the kind's type.
CPU::Handler CPU::HandlerOf(std::uint32_t type) {
  const ddr::FunctionKind* kind = ddr::FindFunctionKind(type);
  if (kind == nullptr) return nullptr;
  switch (kind->cluster_work) {
    case ddr::ClusterWork::strips_one_core_at_a_time:
    case ddr::ClusterWork::strips_all_cores_then_await: return &CPU::Strips;
    case ddr::ClusterWork::binary: return &CPU::Binary;
    case ddr::ClusterWork::pooling: return &CPU::Pooling;
    case ddr::ClusterWork::own: break;
  }
  // Reached for own, and for any cluster_work value the switch does not list.
  return OwnHandlerOf(kind->type);
}

CPU::Handler CPU::OwnHandlerOf(ddr::FunctionType type) {
  switch (type) {
    case ddr::initialization: return &CPU::Initialization;
    case ddr::convolution: return &CPU::ConvolutionFunction;
    case ddr::clip: return &CPU::Clip;
    case ddr::concatenation: return &CPU::Concatenation;
    case ddr::flatten: return &CPU::Flatten;
    case ddr::global_average_pooling: return &CPU::GlobalAveragePooling;
    case ddr::scale: return &CPU::Scale;
    case ddr::dense: return &CPU::Dense;
    case ddr::reshape: return &CPU::Reshape;
    case ddr::slice: return &CPU::Slice;
    case ddr::transpose: return &CPU::Transpose;
    case ddr::resize: return &CPU::Resize;
    default: return nullptr;  // FunctionKinds.EveryKindHasARowAndAHandler lists such a kind
  }
}

void CPU::RunFunction(std::uint32_t number) {
  const ddr::FuncHeader& header = Header(number);
  const Handler handler = HandlerOf(header.type);
  // The model check refuses a model holding a kind without a handler,
  // before any cluster starts; getting here without one is a fault of this
  // program, and carrying on would hand on a result never computed.
  if (handler == nullptr) std::abort();
  (this->*handler)(header);
}

void CPU::ConvolutionFunction(const ddr::FuncHeader& header) {
  const auto& convolution = static_cast<const ddr::ConvolutionHeader&>(header);
  // A nonzero depthwise flag selects the depthwise dispatcher; both dispatchers were initialized
  // in Run.
  if (convolution.is_depthwise != 0) {
    depthwise_convolution_dispatcher.Process(convolution);
  } else {
    convolution_dispatcher.Process(convolution);
  }
}

void CPU::Pooling(const ddr::FuncHeader& header) {
  pooling_dispatcher.Process(static_cast<const ddr::KernelFuncHeader&>(header));
}

void CPU::Binary(const ddr::FuncHeader& header) {
  // Builds a fresh dispatcher from this cluster's link on each call; Dense, Reshape, Slice,
  // Transpose and Resize do the same.
  BinaryDispatcher(LinkOf(*this)).Process(static_cast<const ddr::BinaryFuncHeader&>(header));
}

void CPU::Dense(const ddr::FuncHeader& header) {
  DenseDispatcher(LinkOf(*this)).Process(static_cast<const ddr::DenseHeader&>(header));
}

void CPU::Reshape(const ddr::FuncHeader& header) {
  ReshapeDispatcher(LinkOf(*this)).Process(header);
}

void CPU::Slice(const ddr::FuncHeader& header) { SliceDispatcher(LinkOf(*this)).Process(header); }

void CPU::Transpose(const ddr::FuncHeader& header) {
  TransposeDispatcher(LinkOf(*this)).Process(header);
}

void CPU::Resize(const ddr::FuncHeader& header) {
  ResizeDispatcher(LinkOf(*this)).Process(static_cast<const ddr::ResizeHeader&>(header));
}

// Handles the cores one after another: wait for the core's report, write exit into its rpc
// function, then sync with it.
void CPU::StopCores() {
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    AwaitReport(*vxu_interproc[c]);
    vxu_interproc[c]->rpc.function = ddr::RPC::exit;
    vxu_interproc[c]->cpu_vxu_sync.Sync(CPU_SYNC_NUM);
  }
}

void CPU::ClusterSync() { LinkOf(*this).ClusterSync(); }

}  // namespace kova
