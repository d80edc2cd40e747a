#include <atomic>
#include <vector>

#include "kova/cpu.h"
#include "kova/platform.h"
#include "kova/tick_counter.h"
#include "tensor_dispatchers.h"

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
  KernelProcessingDispatcher* const kernel_dispatchers[] = {&convolution_dispatcher, &depthwise_convolution_dispatcher,
                                                           &pooling_dispatcher};
  for (KernelProcessingDispatcher* dispatcher : kernel_dispatchers) {
    dispatcher->Initialization(LinkOf(*this), banks);
  }

  own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // start handshake
  DIT_TickCounter ticks(&kStoppedTimer);
  for (;;) {
    own.host_cpu_sync.Sync(ARM_SYNC_NUM);  // frame opens
    const std::uint32_t functions = own.model_header.functions;
    if (functions == 0) {
      // The kept weight columns belong to this model; the cores have ended.
      StopCores();
      ForgetWeightColumns();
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
    platform::StoreAndWake(own.is_busy, 0);  // releases the outputs to a host asleep in a status read
  }
}

void CPU::RunFunction(std::uint32_t number) {
  const ddr::FuncHeader& header = Header(number);
  switch (header.type) {
    case ddr::initialization: Initialization(header); break;
    case ddr::abs: Abs(header); break;
    case ddr::average_pooling:
    case ddr::max_pooling: pooling_dispatcher.Process(static_cast<const ddr::KernelFuncHeader&>(header)); break;
    case ddr::convolution: ConvolutionFunction(static_cast<const ddr::ConvolutionHeader&>(header)); break;
    case ddr::clip: Clip(header); break;
    case ddr::concatenation: Concatenation(header); break;
    case ddr::flatten: Flatten(header); break;
    case ddr::global_average_pooling: GlobalAveragePooling(header); break;
    case ddr::scale: Scale(header); break;
    case ddr::sigmoid: Sigmoid(header); break;
    case ddr::addition:
    case ddr::multiplication:
    case ddr::subtraction:
      BinaryDispatcher(LinkOf(*this)).Process(static_cast<const ddr::BinaryFuncHeader&>(header));
      break;
    case ddr::dense: DenseDispatcher(LinkOf(*this)).Process(static_cast<const ddr::DenseHeader&>(header)); break;
    case ddr::reshape: ReshapeDispatcher(LinkOf(*this)).Process(header); break;
    case ddr::slice: SliceDispatcher(LinkOf(*this)).Process(header); break;
    case ddr::transpose: TransposeDispatcher(LinkOf(*this)).Process(header); break;
    case ddr::resize: ResizeDispatcher(LinkOf(*this)).Process(static_cast<const ddr::ResizeHeader&>(header)); break;
    default: break;  // kinds without a handler in this build, and unknown kinds
  }
}

void CPU::ConvolutionFunction(const ddr::ConvolutionHeader& header) {
  if (header.is_depthwise != 0) {
    depthwise_convolution_dispatcher.Process(header);
  } else {
    convolution_dispatcher.Process(header);
  }
}

void CPU::StopCores() {
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    vxu_interproc[c]->rpc.function = ddr::RPC::exit;
    vxu_interproc[c]->cpu_vxu_sync.Sync(CPU_SYNC_NUM);
  }
}

void CPU::ClusterSync() { LinkOf(*this).ClusterSync(); }

}  // namespace kova
