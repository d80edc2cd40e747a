/*
 * Gathers the channel kernels' builds for each instruction set, picks one build once, and sends
 * each RPC-facing kernel through that build's function pointer. RunnableChannelKernels lists the
 * baseline build before the AVX2 one, and every wrapper below calls BestChannelKernels rather than
 * a build directly.
 */
#include "channel_kernels.h"

#include "kova/runnable_builds.h"

namespace kova {

std::vector<ChannelKernels> RunnableChannelKernels() {
  return RunnableBuilds(
      ChannelKernels{"baseline", AveragePoolingBaseline, MaxPoolingBaseline,
                     DepthwiseConvolutionBaseline, GlobalAveragePoolingBaseline, DenseBaseline,
                     AddBaseline, SubBaseline, MulBaseline},
      ChannelKernels{"avx2", AveragePoolingAvx2, MaxPoolingAvx2, DepthwiseConvolutionAvx2,
                     GlobalAveragePoolingAvx2, DenseAvx2, AddAvx2, SubAvx2, MulAvx2});
}

const ChannelKernels& BestChannelKernels() {
  // A function-local static is set up once, on the first call, even when threads race, so later
  // calls neither repeat the check nor rebuild the vector. The last entry is taken because the
  // list runs plainest first.
  static const ChannelKernels best = RunnableChannelKernels().back();
  return best;
}

// The kernels the RPC table names run in the best build.
void AveragePooling(const KernelCall& call) { BestChannelKernels().average_pooling(call); }
void MaxPooling(const KernelCall& call) { BestChannelKernels().max_pooling(call); }
void DepthwiseConvolution(const KernelCall& call) {
  BestChannelKernels().depthwise_convolution(call);
}
void GlobalAveragePooling(const KernelCall& call) {
  BestChannelKernels().global_average_pooling(call);
}
void Dense(const KernelCall& call) { BestChannelKernels().dense(call); }
void Add(const KernelCall& call) { BestChannelKernels().add(call); }
void Sub(const KernelCall& call) { BestChannelKernels().sub(call); }
void Mul(const KernelCall& call) { BestChannelKernels().mul(call); }

}  // namespace kova
