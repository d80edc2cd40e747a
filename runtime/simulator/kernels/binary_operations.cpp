/*
 * Element-wise addition, subtraction and multiplication with broadcasting, each built for baseline
 * and AVX2 lanes. Operate reads the call's parameters, picks one of seven broadcast cases from the
 * two operand shapes, and hands each row or pixel to Derived::Op. Op combines the values, adds a
 * per-channel bias only for multiplication, and passes the result through ScaleNegatives with `m`.
 * A PReLU pass over the whole destination follows when slopes are given. Deriving through the
 * template parameter lets every Op be inlined into its loops.
 */
#include <algorithm>
#include <type_traits>

#include "channel_kernels.h"
#include "lanes.h"
#include "strip.h"

namespace kova {

namespace {

using lanes::Load;
using lanes::ScaleNegatives;
using lanes::Store;

// An operand read float by float, or one value for every float (a vector
// combined with a scalar combines it with every lane).
template <typename V>
[[gnu::always_inline]] inline V Element(const float* tensor, std::size_t i) {
  // A tensor operand loads V's lanes starting at float i.
  return Load<V>(tensor + i);
}
template <typename V>
[[gnu::always_inline]] inline float Element(float scalar, std::size_t) {
  // A scalar operand ignores the index and returns the bare float, which V's arithmetic then
  // combines with each lane.
  return scalar;
}

// One element-wise operation in its three forms (`Derived::Op`), chosen at
// compile time so that every build inlines them into its loops. `bias`
// may be null; it holds one value per channel of the `channels` of each
// pixel.
template <typename Derived>
class BinaryOperations {
 public:
  template <typename Lanes>
  void Operate(const KernelCall& call) const;
};

// Addition (kSubtract false) and subtraction; both ignore the bias array.
template <bool kSubtract>
class AddSub final : public BinaryOperations<AddSub<kSubtract>> {
 public:
  template <typename Lanes, typename First, typename Second>
  [[gnu::always_inline]] static void Op(First a, Second b, float* d, std::size_t n, float m,
                                        const float*, std::uint32_t) {
    // Addition commutes, so scalar + tensor is turned into tensor + scalar. Subtraction keeps its
    // order and reaches the loop with a scalar first.
    if constexpr (!kSubtract && std::is_same_v<First, float>) {
      Op<Lanes>(b, a, d, n, m, nullptr,
                0);  // the tensor-with-scalar form with the operands exchanged
    } else {
      // The lambda receives the float index i and the lane type V that the run uses there.
      lanes::ForEachRun<Lanes>(n, [&]<typename V>(std::size_t i) {
        const V r =
            kSubtract ? Element<V>(a, i) - Element<V>(b, i) : Element<V>(a, i) + Element<V>(b, i);
        Store(d + i, ScaleNegatives<V>(r, m));
      });
    }
  }
};

// Every run starts on a pixel, so element i belongs to channel i % channels.
class Multiplication final : public BinaryOperations<Multiplication> {
 public:
  template <typename Lanes, typename First, typename Second>
  [[gnu::always_inline]] static void Op(First a, Second b, float* d, std::size_t n, float m,
                                        const float* bias, std::uint32_t channels) {
    if constexpr (std::is_same_v<First, float>) {
      Op<Lanes>(b, a, d, n, m, bias,
                channels);  // the tensor-with-scalar form with the operands exchanged
    } else if (bias == nullptr) {
      lanes::ForEachRun<Lanes>(n, [&]<typename V>(std::size_t i) {
        Store(d + i, ScaleNegatives<V>(Element<V>(a, i) * Element<V>(b, i), m));
      });
    } else {
      // ForEachPixelRun hands over each index's channel c, so bias + c is that channel's bias.
      // This relies on each run starting on a pixel.
      lanes::ForEachPixelRun<Lanes>(n, channels, [&]<typename V>(std::size_t i, std::size_t c) {
        Store(d + i, ScaleNegatives<V>(Element<V>(a, i) * Element<V>(b, i) + Load<V>(bias + c), m));
      });
    }
  }
};

struct Operand {
  const float* data;
  // `step` is a row's stride in pixels: Line multiplies it by `channels` to get floats.
  std::uint32_t width, height, channels, step;

  Operand(const RpcAddress& address, const OperandShape& shape)
      : data(address.Value()),
        width(shape.width.Value()),
        height(shape.height.Value()),
        channels(shape.channels.Value()),
        step(shape.step.Value()) {}

  // A scalar is a 1 x 1 x 1 operand. Any 1 x 1 operand, whatever its channel count, counts as a
  // pixel.
  bool IsScalar() const { return width == 1 && height == 1 && channels == 1; }
  bool IsPixel() const { return width == 1 && height == 1; }
  // With step 10 and 3 channels, row y starts 30 * y floats in.
  const float* Line(std::uint32_t y) const { return data + std::size_t{y} * step * channels; }
  const float* At(std::uint32_t y, std::uint32_t x) const {
    return Line(y) + std::size_t{x} * channels;
  }
};

template <typename Derived>
template <typename Lanes>
[[gnu::always_inline]] inline void BinaryOperations<Derived>::Operate(
    const KernelCall& call) const {
  const auto params = ReadParams<BinaryParams>(call.params);
  const Operand a(params.first, params.first_shape);
  const Operand b(params.second, params.second_shape);
  float* destination = params.destination.Value();
  const std::uint32_t destination_step = params.destination_step.Value();
  const float* slopes = params.slopes.Value();
  const float m = params.negative_scale.Value();
  const float* bias = params.bias.Value();

  // The result has the full shape, whichever operand was broadcast.
  const std::uint32_t width = std::max(a.width, b.width);
  // A 1 x 1 x 32 pixel against a 224 x 224 x 32 tensor gives a 224 x 224 x 32 result.
  const std::uint32_t height = std::max(a.height, b.height);
  const std::uint32_t channels = std::max(a.channels, b.channels);
  const std::size_t line = std::size_t{width} * channels;
  const auto destination_line = [&](std::uint32_t y) {
    // The destination's stride is in pixels too, like the operands'.
    return destination + std::size_t{y} * destination_step * channels;
  };
  const auto op = [&](auto first, auto second, float* d, std::size_t n) {
    Derived::template Op<Lanes>(first, second, d, n, m, bias, channels);
  };

  // Scalars are tested before pixels because a scalar is also a pixel. In each case the rows are
  // counted from the other, unbroadcast operand.
  if (a.IsScalar()) {
    for (std::uint32_t y = 0; y < b.height; ++y) op(*a.data, b.Line(y), destination_line(y), line);
  } else if (b.IsScalar()) {
    for (std::uint32_t y = 0; y < a.height; ++y) op(a.Line(y), *b.data, destination_line(y), line);
  } else if (a.IsPixel()) {
    for (std::uint32_t y = 0; y < b.height; ++y) {
      for (std::uint32_t x = 0; x < b.width; ++x) {
        // The pixel's `channels` values are reused against every pixel of b, one Op call of
        // `channels` floats per pixel.
        op(a.data, b.At(y, x), destination_line(y) + std::size_t{x} * channels, channels);
      }
    }
  } else if (b.IsPixel()) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      for (std::uint32_t x = 0; x < a.width; ++x) {
        op(a.At(y, x), b.data, destination_line(y) + std::size_t{x} * channels, channels);
      }
    }
  } else if (a.height == 1) {
    // A one-row operand is reused against every row of the other.
    for (std::uint32_t y = 0; y < b.height; ++y)
      op(a.Line(0), b.Line(y), destination_line(y), line);
  } else if (b.height == 1) {
    for (std::uint32_t y = 0; y < a.height; ++y)
      op(a.Line(y), b.Line(0), destination_line(y), line);
  } else {
    // Equal shapes: row y of each operand gives row y of the result.
    for (std::uint32_t y = 0; y < a.height; ++y)
      op(a.Line(y), b.Line(y), destination_line(y), line);
  }
  if (slopes != nullptr) {
    // The PReLU pass runs over the result's full height, `line` floats per row, after the
    // operation has written every row.
    for (std::uint32_t y = 0; y < height; ++y)
      ApplyPRelu<Lanes>(destination_line(y), line, slopes, channels);
  }
}

}  // namespace

// Each operation has one entry point per lane type. The AVX2 ones are compiled under
// KOVA_AVX2_BUILD.
void AddBaseline(const KernelCall& call) { AddSub<false>().Operate<lanes::BaselineLanes>(call); }
KOVA_AVX2_BUILD void AddAvx2(const KernelCall& call) {
  AddSub<false>().Operate<lanes::Avx2Lanes>(call);
}
void SubBaseline(const KernelCall& call) { AddSub<true>().Operate<lanes::BaselineLanes>(call); }
KOVA_AVX2_BUILD void SubAvx2(const KernelCall& call) {
  AddSub<true>().Operate<lanes::Avx2Lanes>(call);
}
void MulBaseline(const KernelCall& call) { Multiplication().Operate<lanes::BaselineLanes>(call); }
KOVA_AVX2_BUILD void MulAvx2(const KernelCall& call) {
  Multiplication().Operate<lanes::Avx2Lanes>(call);
}

}  // namespace kova
