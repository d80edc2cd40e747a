/*
 * Turns an Add, a Sub or any other kind it is given into an elementwise function, the last of them
 * as multiplication. When the node carries constant values it reads one computed tensor, and the
 * constant must hold one value, one per channel, one row or the whole tensor. Otherwise it reads
 * two computed tensors that are alike or of which one broadcasts over the other. After the checks
 * it fills the shape and reserves window blocks for the constant, any PRelu slopes and any biases.
 * Their contents are only queued with WriteConstantsLater, to be written once the whole window is
 * planned.
 */
#include <algorithm>

#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"

namespace kova {
namespace {

// Rows, columns and channels of a tensor, compared as a whole to decide broadcasting.
struct Shape {
  std::uint64_t height, width, channels;
};

bool operator==(const Shape& a, const Shape& b) {
  return a.height == b.height && a.width == b.width && a.channels == b.channels;
}

// A shape the cluster broadcasts over `full`: a scalar, a channel vector or
// one row.
bool IsBroadcastOf(const Shape& small, const Shape& full) {
  // For a full shape of 8 rows, 16 columns and 32 channels, only 1x1x1, 1x1x32 or 1x16x32
  // broadcast over it.
  return small == Shape{1, 1, 1} || small == Shape{1, 1, full.channels} ||
         small == Shape{1, full.width, full.channels};
}

Shape ShapeOf(const ddr::FuncHeader* header) {
  return {header->side_height, header->side_width, header->channels};
}

}  // namespace

void KOVA_QB5590_Loader::ConvertBinary(const onnx_node& node, ddr::FuncHeader* base,
                                       std::uint8_t*& next_free) {
  auto* header = static_cast<ddr::BinaryFuncHeader*>(base);
  const std::int64_t constant_count = node.weights_number;
  const bool has_constant = constant_count != 0;
  // A constant takes the place of the second source, so the node then reads one computed tensor.
  CheckInputCount(node, has_constant ? 1 : 2);
  const std::uint32_t input = Operand(node, 0);
  // With a constant operand the term is this function's own number, not another function.
  const std::uint32_t term = has_constant ? header->number : Operand(node, 1);

  const Shape a = ShapeOf(Function(0, input));
  Shape result = a;
  if (has_constant) {
    const std::int64_t per_channel = static_cast<std::int64_t>(a.channels);
    const std::int64_t per_row = per_channel * static_cast<std::int64_t>(a.width);
    const std::int64_t whole = per_row * static_cast<std::int64_t>(a.height);
    // For example, 3 channels of 5 columns and 4 rows accept 1, 3, 15 or 60 values and nothing
    // else.
    if (constant_count != 1 && constant_count != per_channel && constant_count != per_row &&
        constant_count != whole) {
      Fail("Invalid tensors dimensions",
           "a constant operand holds one value, one per channel (" + std::to_string(per_channel) +
               "), one row of values (" + std::to_string(per_row) + ") or the whole tensor (" +
               std::to_string(whole) + "), and this one holds " + std::to_string(constant_count));
    }
    FailIf(node.weights == nullptr, "Invalid weights size",
           "the constant operand of " + std::to_string(constant_count) + " values has no data");
  } else {
    const Shape b = ShapeOf(Function(0, term));
    // Broadcasting may go either way, so each shape is tried against the other.
    if (!(IsBroadcastOf(b, a) || IsBroadcastOf(a, b) || a == b)) {
      Fail("Invalid tensors dimensions",
           "the operands have the same shape, or one is a single value, a value per channel or "
           "one row the board repeats over the other; they are " +
               qb5590::ShapeText(a.channels, a.height, a.width) + " and " +
               qb5590::ShapeText(b.channels, b.height, b.width));
    }
    // Taking the larger of each axis gives the full operand's shape, e.g. 1x1x32 against 8x16x32
    // gives 8x16x32.
    result = {std::max(a.height, b.height), std::max(a.width, b.width),
              std::max(a.channels, b.channels)};
  }
  header->relu_multiplier = ReluMultiplier(node, true);
  // Biases are counted against the result's channels, which may be the second operand's when the
  // first is broadcast.
  if (node.bias_number != 0 &&
      (node.bias == nullptr || node.bias_number != static_cast<std::int64_t>(result.channels))) {
    Fail("Invalid bias", qb5590::PerChannelRule("bias", static_cast<std::uint32_t>(result.channels),
                                                node.bias, node.bias_number));
  }

  const ddr::FunctionType type = node.type == ADD   ? ddr::addition
                                 : node.type == SUB ? ddr::subtraction
                                                    : ddr::multiplication;
  FillShape(header, type, input, result.channels, result.height, result.width);
  header->term = term;
  header->weights_size = static_cast<std::uint32_t>(constant_count);

  const std::uint32_t c = header->channels;
  const std::uint32_t ca = header->aligned_channels;
  if (has_constant) {
    // One value or one per channel is copied as it is, since the block is that small;
    // TakeConstants rounds the block up to an even count, so an odd count gets one trailing zero
    // (3 values fill 4 floats).
    if (constant_count == 1 || constant_count == static_cast<std::int64_t>(c)) {
      float* weights = TakeConstants(next_free, static_cast<std::uint64_t>(constant_count));
      WriteConstantsLater(next_free, [=] {
        std::copy_n(node.weights, constant_count, weights);
        if (constant_count % 2 == 1) weights[constant_count] = 0.0f;
      });
      header->weights = weights;
    } else {
      // A row or a whole tensor is spread to h rows of w positions of ca floats, channels
      // innermost, from a source ordered channel, row, column.
      const std::uint32_t h = header->side_height;
      const std::uint32_t w = header->side_width;
      // A constant of one row is the same for every row.
      const bool one_row = constant_count == static_cast<std::int64_t>(c) * w;
      float* weights = TakeConstants(next_free, std::uint64_t{h} * w * ca);
      WriteConstantsLater(next_free, [=] {
        float* out = weights;
        for (std::uint32_t y = 0; y < h; ++y) {
          const std::uint32_t row = one_row ? 0 : y;
          const std::uint32_t rows = one_row ? 1 : h;
          for (std::uint32_t x = 0; x < w; ++x) {
            for (std::uint32_t k = 0; k < ca; ++k) {
              *out++ = k < c ? node.weights[(std::uint64_t{k} * rows + row) * w + x] : 0.0f;
            }
          }
        }
      });
      header->weights = weights;
    }
  }
  // Code 3 is PRelu, whose slopes take a block of their own, one per aligned channel.
  if (node.activation == 3) {
    float* slopes = TakeConstants(next_free, ca);
    CheckSlopes(node, c);
    WriteConstantsLater(next_free, [=] { WriteSlopes(node, c, slopes, ca); });
    header->prelus = slopes;
  }
  if (node.bias_number != 0) {
    float* biases = TakeConstants(next_free, ca);
    WriteConstantsLater(next_free, [=] {
      // Channels past the real ones, up to the even count, get a bias of zero.
      for (std::uint32_t k = 0; k < ca; ++k) biases[k] = k < c ? node.bias[k] : 0.0f;
    });
    header->biases = biases;
  }
  ReplicateToUnits(header->number);
}

}  // namespace kova
