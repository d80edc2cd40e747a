#pragma once

#include <cstddef>
#include <cstdint>

#include "kova/vxu.h"

namespace kova {

// What a kernel gets: the request's parameter slots (read with ReadParams)
// and the core running it.
struct KernelCall {
  const std::size_t* params;
  VXU& core;
};

using Kernel = void (*)(const KernelCall&);

// The kernel of an RPC code, or null for the codes that end the server.
Kernel FindKernel(std::uint32_t function);

void Nothing(const KernelCall&);
void Abs(const KernelCall&);
void Add(const KernelCall&);
void AveragePooling(const KernelCall&);
void Clip(const KernelCall&);
void ClusterConvolution(const KernelCall&);
// A core's part of one convolution step, for any thread of its cluster.
void ConvolutionPart(void* core, ConvolutionSteps& steps, std::uint32_t step);
void Dense(const KernelCall&);
void DepthwiseConvolution(const KernelCall&);
void GlobalAveragePooling(const KernelCall&);
void MaxPooling(const KernelCall&);
void Mul(const KernelCall&);
void PRelu(const KernelCall&);
void ResizeLinearAsymmetric2(const KernelCall&);
void ResizeLinearHalfPixel2(const KernelCall&);
void Scale(const KernelCall&);
void Sigmoid(const KernelCall&);
void Sub(const KernelCall&);
void CollectPixels(const KernelCall&);

}  // namespace kova
