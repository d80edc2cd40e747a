#include "kernel_call.h"

namespace kova {

void Nothing(const KernelCall&) {}

Kernel FindKernel(std::uint32_t function) {
  using F = ddr::RPC;
  switch (function) {
    case F::dummy:
    case F::initialization: return Nothing;
    case F::abs: return Abs;
    case F::addition: return Add;
    case F::average_pooling: return AveragePooling;
    case F::clip: return Clip;
    case F::convolution: return ClusterConvolution;
    case F::dense: return Dense;
    case F::depthwise_convolution: return DepthwiseConvolution;
    case F::global_average_pooling: return GlobalAveragePooling;
    case F::max_pooling: return MaxPooling;
    case F::multiplication: return Mul;
    case F::prelu: return PRelu;
    case F::resize_linear_asymmetric: return ResizeLinearAsymmetric2;
    case F::resize_linear_half_pixel_2: return ResizeLinearHalfPixel2;
    case F::scale: return Scale;
    case F::sigmoid: return Sigmoid;
    case F::subtraction: return Sub;
    case F::collect_pixels: return CollectPixels;
    default: return nullptr;  // concatenation, slice, exit and unknown codes end the server
  }
}

}  // namespace kova
