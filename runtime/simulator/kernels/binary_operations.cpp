#include <algorithm>

#include "kernel_call.h"
#include "strip.h"

namespace kova {

namespace {

// One element-wise operation in its three forms. `bias` may be null.
class BinaryOperations {
 public:
  virtual ~BinaryOperations() = default;
  // `bias` holds one value per channel of the `channels` of each pixel.
  virtual void Op(const float* a, const float* b, float* d, std::size_t n, float m, const float* bias,
                  std::uint32_t channels) const = 0;
  virtual void Op(const float* a, float s, float* d, std::size_t n, float m, const float* bias,
                  std::uint32_t channels) const = 0;
  virtual void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias,
                  std::uint32_t channels) const = 0;

  void Operate(const KernelCall& call) const;
};

inline float Activate(float r, float m) { return r < 0.0f ? r * m : r; }

// Addition (kSubtract false) and subtraction; both ignore the bias array.
template <bool kSubtract>
class AddSub final : public BinaryOperations {
 public:
  void Op(const float* a, const float* b, float* d, std::size_t n, float m, const float*,
          std::uint32_t) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(kSubtract ? a[i] - b[i] : a[i] + b[i], m);
  }
  void Op(const float* a, float s, float* d, std::size_t n, float m, const float*, std::uint32_t) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(kSubtract ? a[i] - s : a[i] + s, m);
  }
  void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias,
          std::uint32_t channels) const override {
    if constexpr (kSubtract) {
      for (std::size_t i = 0; i < n; ++i) d[i] = Activate(s - b[i], m);
    } else {
      Op(b, s, d, n, m, bias, channels);
    }
  }
};

// The bias array has one value per channel; every run starts on a pixel,
// so element i belongs to channel i % channels.
class Multiplication final : public BinaryOperations {
 public:
  void Op(const float* a, const float* b, float* d, std::size_t n, float m, const float* bias,
          std::uint32_t channels) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(Biased(a[i] * b[i], bias, i, channels), m);
  }
  void Op(const float* a, float s, float* d, std::size_t n, float m, const float* bias,
          std::uint32_t channels) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(Biased(a[i] * s, bias, i, channels), m);
  }
  void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias,
          std::uint32_t channels) const override {
    Op(b, s, d, n, m, bias, channels);
  }

 private:
  static float Biased(float product, const float* bias, std::size_t i, std::uint32_t channels) {
    return bias != nullptr ? product + bias[i % channels] : product;
  }
};

struct Operand {
  const float* data;
  std::uint32_t width, height, channels, step;

  Operand(const RpcAddress& address, const OperandShape& shape)
      : data(address.Value()),
        width(shape.width.Value()),
        height(shape.height.Value()),
        channels(shape.channels.Value()),
        step(shape.step.Value()) {}

  bool IsScalar() const { return width == 1 && height == 1 && channels == 1; }
  bool IsPixel() const { return width == 1 && height == 1; }
  const float* Line(std::uint32_t y) const { return data + std::size_t{y} * step * channels; }
  const float* At(std::uint32_t y, std::uint32_t x) const { return Line(y) + std::size_t{x} * channels; }
};

void BinaryOperations::Operate(const KernelCall& call) const {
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
  const std::uint32_t height = std::max(a.height, b.height);
  const std::uint32_t channels = std::max(a.channels, b.channels);
  const std::size_t line = std::size_t{width} * channels;
  const auto destination_line = [&](std::uint32_t y) {
    return destination + std::size_t{y} * destination_step * channels;
  };

  if (a.IsScalar()) {
    for (std::uint32_t y = 0; y < b.height; ++y) Op(*a.data, b.Line(y), destination_line(y), line, m, bias, channels);
  } else if (b.IsScalar()) {
    for (std::uint32_t y = 0; y < a.height; ++y) Op(a.Line(y), *b.data, destination_line(y), line, m, bias, channels);
  } else if (a.IsPixel()) {
    for (std::uint32_t y = 0; y < b.height; ++y) {
      for (std::uint32_t x = 0; x < b.width; ++x) {
        Op(a.data, b.At(y, x), destination_line(y) + std::size_t{x} * channels, channels, m, bias, channels);
      }
    }
  } else if (b.IsPixel()) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      for (std::uint32_t x = 0; x < a.width; ++x) {
        Op(a.At(y, x), b.data, destination_line(y) + std::size_t{x} * channels, channels, m, bias, channels);
      }
    }
  } else if (a.height == 1) {
    for (std::uint32_t y = 0; y < b.height; ++y) Op(a.Line(0), b.Line(y), destination_line(y), line, m, bias, channels);
  } else if (b.height == 1) {
    for (std::uint32_t y = 0; y < a.height; ++y) Op(a.Line(y), b.Line(0), destination_line(y), line, m, bias, channels);
  } else {
    for (std::uint32_t y = 0; y < a.height; ++y) Op(a.Line(y), b.Line(y), destination_line(y), line, m, bias, channels);
  }
  if (slopes != nullptr) {
    for (std::uint32_t y = 0; y < height; ++y) ApplyPRelu(destination_line(y), line, slopes, channels);
  }
}

}  // namespace

void Add(const KernelCall& call) { AddSub<false>().Operate(call); }
void Sub(const KernelCall& call) { AddSub<true>().Operate(call); }
void Mul(const KernelCall& call) { Multiplication().Operate(call); }

}  // namespace kova
