#pragma once

#include <cstddef>
#include <cstdint>

#include "kova/cluster_link.h"
#include "kova/convolution_dispatcher.h"
#include "kova/ddr.h"
#include "kova/pooling_dispatcher.h"
#include "kova/vector_core_calls.h"

namespace kova {

// The cluster control program: one object per cluster, whose Run executes
// that cluster's copy of a compiled model frame after frame.
//
// Each kind of function has its handler (HandlerOf), chosen by how the
// kind's row says the cluster runs it: the one-operand kinds over strips
// share one, the binary and the pooling kinds go to their dispatchers, and
// the rest have their own (convolution and depthwise, dense, reshape,
// slice, transpose and resize hand on to dispatchers too).
class CPU {
 public:
  // Binds to the four DDR windows and this cluster's banks, corrects the
  // model's addresses, completes the start handshake and serves frames
  // until the host asks it to stop. `banks` points at the cluster's four
  // rows of eight bank pointers.
  void Run(std::uint32_t cluster_number, std::uint8_t* ddr_bases[CLUSTERS],
           std::uint8_t* (*banks)[VXU_BANKS]);
  // Lets go of the weight columns kept for the loaded model. A program the
  // host ends between frames does so itself; one stopped in the middle of a
  // frame leaves them to whoever stopped it, to call once the cluster's
  // vector cores, which may still be reading them, have ended too.
  void ForgetWeightColumns() { convolution_dispatcher.ForgetWeightColumns(); }
  // Ends the sleep of the cluster's threads waiting for a convolution
  // step, so they look at their stop request.
  void WakeStepWaiters() { convolution_dispatcher.WakeStepWaiters(); }

  // In multi-unit mode, the barrier of the four cluster CPUs.
  void ClusterSync();
  void CorrectModelAddresses();
  void SplitDenseWeights(std::uint32_t number);

  // What runs a function of one kind; null for a number that is no kind.
  using Handler = void (CPU::*)(const ddr::FuncHeader& header);
  static Handler HandlerOf(std::uint32_t type);

  void Initialization(const ddr::FuncHeader& header);
  // A one-operand kind whose call takes the strip alone, in its row's order.
  void Strips(const ddr::FuncHeader& header);
  void ConvolutionFunction(const ddr::FuncHeader& header);
  void Clip(const ddr::FuncHeader& header);
  void Concatenation(const ddr::FuncHeader& header);
  void Flatten(const ddr::FuncHeader& header);
  void GlobalAveragePooling(const ddr::FuncHeader& header);
  void Scale(const ddr::FuncHeader& header);

  void Collect(std::uint32_t function);
  float* CollectConcatenation(std::uint32_t function, float* destination);

  ddr::VXUInterproc* vxu_interproc[VXU_IN_CLUSTER] = {};
  ddr::CPUInterproc* cpu_interproc[CLUSTERS] = {};
  ddr::ModelHeader* model_headers[CLUSTERS] = {};
  ConvolutionDispatcher convolution_dispatcher;
  PoolingDispatcher depthwise_convolution_dispatcher;
  PoolingDispatcher pooling_dispatcher;
  bool is_multi_unit = false;
  std::uint32_t cluster_number = 0;

 private:
  // Header of function `number` in the model of `cluster` (default: own).
  ddr::FuncHeader& Header(std::uint32_t number) const { return Header(cluster_number, number); }
  ddr::FuncHeader& Header(std::uint32_t cluster, std::uint32_t number) const {
    return *model_headers[cluster]->func_header_table[number].item;
  }
  void RunFunction(std::uint32_t number);
  void StopCores();
  // The handler of a kind whose row names none of the shared ones.
  static Handler OwnHandlerOf(ddr::FunctionType type);

  // The kinds whose work goes to a dispatcher.
  void Pooling(const ddr::FuncHeader& header);
  void Binary(const ddr::FuncHeader& header);
  void Dense(const ddr::FuncHeader& header);
  void Reshape(const ddr::FuncHeader& header);
  void Slice(const ddr::FuncHeader& header);
  void Transpose(const ddr::FuncHeader& header);
  void Resize(const ddr::FuncHeader& header);

  // Hands each core its vertical strip of `input` -> `output`, one core at
  // a time or all four before awaiting them. Cores whose strip starts past
  // the tensor's last column get nothing.
  enum class Pattern { one_at_a_time, all_then_await };
  struct StripCall {
    std::uint32_t core;
    const float* source;
    float* destination;
    std::uint32_t width;  // columns of the input strip
  };
  template <typename Params>
  void ForEachStrip(const ddr::FuncHeader& input, const ddr::FuncHeader& output, Pattern pattern,
                    std::uint32_t function, Params params);
  // The strip of `call`, read from `input` and written to `output`.
  static StripParams StripParamsOf(const ddr::FuncHeader& input, const ddr::FuncHeader& output,
                                   const StripCall& call);
};

// What the CPU's dispatchers reach of the board through it.
inline ClusterLink LinkOf(const CPU& cpu) {
  return {cpu.cluster_number, cpu.vxu_interproc, cpu.cpu_interproc, cpu.model_headers,
          cpu.is_multi_unit};
}

}  // namespace kova
