// An element-wise constant laid out the way the cluster broadcasts it.
//
// ONNX aligns the constant's axes with the operand's last ones, so a vector
// of N values runs along the columns; the cluster takes one value, one per
// channel, one row of C x W values repeated in every row, or the whole
// tensor. A constant that varies along columns or rows but not along every
// axis the cluster needs is spread to the row or whole form.

#include <limits>
#include <vector>

#include "constants/record_constants.h"
#include "reader_messages.h"

namespace {

// A tensor's extent along channels, rows and columns (its last three axes);
// nothing when an axis before those is not 1.
struct extent {
  std::int64_t channels = 1, rows = 1, columns = 1;
};

template <typename Dims>
bool LastThreeAxes(const Dims& d, extent& result) {
  const auto n = static_cast<std::int64_t>(d.size());
  for (std::int64_t i = 0; i + 3 < n; ++i) {
    if (d[i] != 1) return false;
  }
  if (n >= 1) result.columns = d[n - 1];
  if (n >= 2) result.rows = d[n - 2];
  if (n >= 3) result.channels = d[n - 3];
  return true;
}

bool Broadcasts(std::int64_t constant, std::int64_t operand) {
  return constant == 1 || constant == operand;
}

}  // namespace

std::int32_t SpreadElementWiseConstant(const record_constants& r, const tensor_dims& d) {
  onnx_node& record = r.record;
  const onnx::NodeProto& node = r.node;
  if (record.weights == nullptr || node.input_size() < 2) return READER_OK;
  const onnx::TensorProto* tensor = r.graph.FindConstantTensor(node.input(1));
  extent k, operand;
  if (tensor == nullptr || d.empty() || !LastThreeAxes(tensor->dims(), k) ||
      !LastThreeAxes(d, operand) || k.channels * k.rows * k.columns != record.weights_number) {
    return READER_OK;
  }
  const std::int64_t c = operand.channels, h = operand.rows, w = operand.columns;
  if (c <= 0 || h <= 0 || w <= 0) return READER_OK;
  // A scalar or one value per channel is already in a form the cluster takes;
  // a constant that does not broadcast is left for the compiler to refuse.
  if ((k.rows == 1 && k.columns == 1) || !Broadcasts(k.channels, c) || !Broadcasts(k.rows, h) ||
      !Broadcasts(k.columns, w)) {
    return READER_OK;
  }
  const std::int64_t rows = k.rows == 1 ? 1 : h;
  if (k.channels == c && k.rows == rows && k.columns == w) return READER_OK;
  // A record counts its values in 32 bits; more is left for the compiler to refuse.
  constexpr std::int64_t kMaxValues = std::numeric_limits<std::int32_t>::max();
  if (w > kMaxValues / rows || c > kMaxValues / (rows * w)) return READER_OK;
  float* spread = r.buffers.Allocate(static_cast<std::size_t>(c * rows * w));
  if (spread == nullptr) {
    r.message.Append(kNoBufferMemory);
    return READER_NO_MEMORY;
  }
  for (std::int64_t ch = 0; ch < c; ++ch) {
    for (std::int64_t y = 0; y < rows; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t from =
            ((k.channels == 1 ? 0 : ch) * k.rows + (k.rows == 1 ? 0 : y)) * k.columns +
            (k.columns == 1 ? 0 : x);
        spread[(ch * rows + y) * w + x] = record.weights[from];
      }
    }
  }
  record.weights = spread;
  record.weights_number = static_cast<std::int32_t>(c * rows * w);
  return READER_OK;
}
