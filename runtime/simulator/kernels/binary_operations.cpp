#include "kernel_call.h"
#include "strip.h"

namespace kova {

namespace {

// One element-wise operation in its three forms. `bias` may be null.
class BinaryOperations {
 public:
  virtual ~BinaryOperations() = default;
  virtual void Op(const float* a, const float* b, float* d, std::size_t n, float m,
                  const float* bias) const = 0;
  virtual void Op(const float* a, float s, float* d, std::size_t n, float m, const float* bias) const = 0;
  virtual void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias) const = 0;

  void Operate(const KernelCall& call) const;
};

inline float Activate(float r, float m) { return r < 0.0f ? r * m : r; }

// Addition (kSubtract false) and subtraction; both ignore the bias array.
template <bool kSubtract>
class AddSub final : public BinaryOperations {
 public:
  void Op(const float* a, const float* b, float* d, std::size_t n, float m, const float*) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(kSubtract ? a[i] - b[i] : a[i] + b[i], m);
  }
  void Op(const float* a, float s, float* d, std::size_t n, float m, const float*) const override {
    for (std::size_t i = 0; i < n; ++i) d[i] = Activate(kSubtract ? a[i] - s : a[i] + s, m);
  }
  void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias) const override {
    if constexpr (kSubtract) {
      for (std::size_t i = 0; i < n; ++i) d[i] = Activate(s - b[i], m);
    } else {
      Op(b, s, d, n, m, bias);
    }
  }
};

class Multiplication final : public BinaryOperations {
 public:
  void Op(const float* a, const float* b, float* d, std::size_t n, float m, const float* bias) const override {
    for (std::size_t i = 0; i < n; ++i) {
      const float product = a[i] * b[i];
      d[i] = Activate(bias != nullptr ? product + bias[i] : product, m);
    }
  }
  void Op(const float* a, float s, float* d, std::size_t n, float m, const float* bias) const override {
    for (std::size_t i = 0; i < n; ++i) {
      const float product = a[i] * s;
      d[i] = Activate(bias != nullptr ? product + bias[i] : product, m);
    }
  }
  void Op(float s, const float* b, float* d, std::size_t n, float m, const float* bias) const override {
    Op(b, s, d, n, m, bias);
  }
};

// The shape of one operand: params base+0 to base+3.
struct Operand {
  const float* data;
  std::uint32_t width, height, channels, step;

  Operand(const KernelCall& call, int address, int base)
      : data(call.Address(address)), width(call.Count(base)), height(call.Count(base + 1)),
        channels(call.Count(base + 2)), step(call.Count(base + 3)) {}

  bool IsScalar() const { return width == 1 && height == 1 && channels == 1; }
  bool IsPixel() const { return width == 1 && height == 1; }
  const float* Line(std::uint32_t y) const { return data + std::size_t{y} * step * channels; }
  const float* At(std::uint32_t y, std::uint32_t x) const { return Line(y) + std::size_t{x} * channels; }
};

// Params: 0 first operand, 1 second, 2 destination, 3 to 6 width, height,
// channels, line step of the first, 7 to 10 the same of the second,
// 11 destination line step, 12 slopes (0 = absent), 13 negative scale,
// 14 bias array (0 = absent).
void BinaryOperations::Operate(const KernelCall& call) const {
  const Operand a(call, 0, 3);
  const Operand b(call, 1, 7);
  float* destination = call.Address(2);
  const std::uint32_t destination_step = call.Count(11);
  const float* slopes = call.OptionalAddress(12);
  const float m = call.Float(13);
  const float* bias = call.OptionalAddress(14);

  const auto destination_line = [&](std::uint32_t y, std::uint32_t channels) {
    return destination + std::size_t{y} * destination_step * channels;
  };
  if (a.IsScalar()) {
    for (std::uint32_t y = 0; y < b.height; ++y) {
      Op(*a.data, b.Line(y), destination_line(y, b.channels), std::size_t{b.width} * b.channels, m, bias);
    }
  } else if (b.IsScalar()) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      Op(a.Line(y), *b.data, destination_line(y, a.channels), std::size_t{a.width} * a.channels, m, bias);
    }
  } else if (a.IsPixel()) {
    for (std::uint32_t y = 0; y < b.height; ++y) {
      for (std::uint32_t x = 0; x < b.width; ++x) {
        Op(a.data, b.At(y, x), destination_line(y, b.channels) + std::size_t{x} * b.channels, a.channels, m,
           bias);
      }
    }
  } else if (b.IsPixel()) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      for (std::uint32_t x = 0; x < a.width; ++x) {
        Op(a.At(y, x), b.data, destination_line(y, a.channels) + std::size_t{x} * a.channels, a.channels, m,
           bias);
      }
    }
  } else if (a.height == 1) {
    for (std::uint32_t y = 0; y < b.height; ++y) {
      Op(a.Line(0), b.Line(y), destination_line(y, b.channels), std::size_t{b.width} * b.channels, m, bias);
    }
  } else if (b.height == 1) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      Op(a.Line(y), b.Line(0), destination_line(y, a.channels), std::size_t{a.width} * a.channels, m, bias);
    }
  } else {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      Op(a.Line(y), b.Line(y), destination_line(y, a.channels), std::size_t{a.width} * a.channels, m, bias);
    }
  }
  if (slopes != nullptr) {
    for (std::uint32_t y = 0; y < a.height; ++y) {
      ApplyPRelu(destination_line(y, a.channels), std::size_t{a.width} * a.channels, slopes, a.channels);
    }
  }
}

}  // namespace

void Add(const KernelCall& call) { AddSub<false>().Operate(call); }
void Sub(const KernelCall& call) { AddSub<true>().Operate(call); }
void Mul(const KernelCall& call) { Multiplication().Operate(call); }

}  // namespace kova
