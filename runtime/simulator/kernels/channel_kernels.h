#pragma once

#include <vector>

#include "kernel_call.h"

namespace kova {

// The kernels that run across channels in vector lanes, in one build for
// one instruction set. Every build rounds each value as the others do, so
// they give the same bits.
struct ChannelKernels {
  const char* instruction_set;
  Kernel average_pooling;
  Kernel max_pooling;
  Kernel depthwise_convolution;
  Kernel global_average_pooling;
  Kernel dense;
  Kernel add;
  Kernel sub;
  Kernel mul;
};

// The builds this processor can run, the plainest first; and the best of them.
std::vector<ChannelKernels> RunnableChannelKernels();
const ChannelKernels& BestChannelKernels();

// Each kernel's builds, gathered by the functions above.
void AveragePoolingBaseline(const KernelCall&);
void AveragePoolingAvx2(const KernelCall&);
void MaxPoolingBaseline(const KernelCall&);
void MaxPoolingAvx2(const KernelCall&);
void DepthwiseConvolutionBaseline(const KernelCall&);
void DepthwiseConvolutionAvx2(const KernelCall&);
void GlobalAveragePoolingBaseline(const KernelCall&);
void GlobalAveragePoolingAvx2(const KernelCall&);
void DenseBaseline(const KernelCall&);
void DenseAvx2(const KernelCall&);
void AddBaseline(const KernelCall&);
void AddAvx2(const KernelCall&);
void SubBaseline(const KernelCall&);
void SubAvx2(const KernelCall&);
void MulBaseline(const KernelCall&);
void MulAvx2(const KernelCall&);

}  // namespace kova
