#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "kova/vxu.h"

namespace kova {

// What a kernel gets: the request's parameters and the core running it.
struct KernelCall {
  const std::size_t* params;
  VXU& core;

  // Addresses are word addresses: the low two bits carry nothing.
  float* Address(int index) const {
    return reinterpret_cast<float*>(params[index] & ~static_cast<std::size_t>(3));
  }
  // Optional addresses are 0 when absent.
  float* OptionalAddress(int index) const { return params[index] == 0 ? nullptr : Address(index); }
  std::uint32_t Count(int index) const { return static_cast<std::uint32_t>(params[index]); }
  float Float(int index) const { return std::bit_cast<float>(static_cast<std::uint32_t>(params[index])); }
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
