#include <iterator>

#include "kernel_call.h"

namespace kova {

void Nothing(const KernelCall&) {}

namespace {

using F = ddr::RPC;

struct KernelRow {
  F::FunctionType code;
  Kernel kernel;  // null: the code ends the server
};

// In code order, one row for every code, so a new code cannot go without
// saying what it runs.
constexpr KernelRow kKernels[] = {
    {F::dummy, Nothing},
    {F::initialization, Nothing},
    {F::abs, Abs},
    {F::addition, Add},
    {F::average_pooling, AveragePooling},
    {F::clip, Clip},
    {F::concatenation, nullptr},  // the cluster CPU moves the data alone
    {F::convolution, ClusterConvolution},
    {F::dense, Dense},
    {F::depthwise_convolution, DepthwiseConvolution},
    {F::global_average_pooling, GlobalAveragePooling},
    {F::max_pooling, MaxPooling},
    {F::multiplication, Mul},
    {F::prelu, PRelu},
    {F::resize_linear_asymmetric, ResizeLinearAsymmetric2},
    {F::resize_linear_half_pixel_2, ResizeLinearHalfPixel2},
    {F::scale, Scale},
    {F::sigmoid, Sigmoid},
    {F::slice, nullptr},  // the cluster CPU moves the data alone
    {F::subtraction, Sub},
    {F::collect_pixels, CollectPixels},
    {F::exit, nullptr},
};

constexpr bool RowsAreInCodeOrder() {
  for (std::uint32_t code = 0; code < std::size(kKernels); ++code) {
    if (kKernels[code].code != code) return false;
  }
  return true;
}
static_assert(std::size(kKernels) == F::unknown && RowsAreInCodeOrder(),
              "every code before `unknown` has its row, at its own number");

}  // namespace

Kernel FindKernel(std::uint32_t function) {
  return function < std::size(kKernels) ? kKernels[function].kernel : nullptr;
}

}  // namespace kova
