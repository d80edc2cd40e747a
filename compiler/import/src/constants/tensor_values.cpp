/*
 * Reads integer and zero-valued content from ONNX constant tensors, whichever field holds it. It
 * also supplies helpers the constant readers share: an element count from the dims, clamping of
 * 64-bit values into 32-bit record fields, and a declared-type check. TensorIntegers and
 * TensorIsAllZero look at the typed repeated fields before raw_data, and TensorIntegers checks its
 * result against TensorElementCount.
 */
#include "constants/tensor_values.h"

#include <algorithm>
#include <cstring>
#include <limits>

std::int64_t TensorElementCount(const onnx::TensorProto& tensor) {
  std::int64_t count = 1;
  // Each dim is cut to 32 bits before it is multiplied in. A tensor with no dims counts as one
  // element, and a zero dim gives 0.
  for (const std::int64_t dim : tensor.dims()) count *= static_cast<std::int32_t>(dim);
  return count;
}

// For example, 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
std::int32_t ClampToInt32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

namespace {

template <typename Stored>
std::vector<std::int64_t> FromRaw(const std::string& raw) {
  // Trailing bytes that do not make up a whole element are dropped.
  std::vector<std::int64_t> values(raw.size() / sizeof(Stored));
  for (std::size_t i = 0; i < values.size(); ++i) {
    Stored value;
    std::memcpy(&value, raw.data() + i * sizeof(Stored), sizeof(Stored));
    values[i] = value;
  }
  return values;
}

}  // namespace

std::optional<std::vector<std::int64_t>> TensorIntegers(const onnx::TensorProto& tensor) {
  std::vector<std::int64_t> values;
  if (tensor.int64_data_size() > 0) {
    values.assign(tensor.int64_data().begin(), tensor.int64_data().end());
  } else if (tensor.int32_data_size() > 0) {
    values.assign(tensor.int32_data().begin(), tensor.int32_data().end());
  } else if (tensor.data_type() == onnx::TensorProto::INT64) {
    values = FromRaw<std::int64_t>(tensor.raw_data());
  } else if (tensor.data_type() == onnx::TensorProto::INT32) {
    values = FromRaw<std::int32_t>(tensor.raw_data());
  } else {
    return std::nullopt;
  }
  // A value count that differs from the dims gives nothing. This includes empty raw data under
  // non-empty dims.
  if (static_cast<std::int64_t>(values.size()) != TensorElementCount(tensor)) return std::nullopt;
  return values;
}

bool TypeAbsentOrOneOf(const onnx::TensorProto& tensor, std::initializer_list<int> types) {
  // A tensor with no declared type passes every type check.
  if (!tensor.has_data_type()) return true;
  for (const int type : types) {
    if (tensor.data_type() == type) return true;
  }
  return false;
}

bool TensorIsAllZero(const onnx::TensorProto& tensor) {
  const auto zero = [](auto value) { return value == 0; };
  if (!std::ranges::all_of(tensor.float_data(), zero) ||
      !std::ranges::all_of(tensor.double_data(), zero) ||
      !std::ranges::all_of(tensor.int32_data(), zero) ||
      !std::ranges::all_of(tensor.int64_data(), zero)) {
    return false;
  }
  const std::string& raw = tensor.raw_data();
  // Raw FLOAT data is compared as floats, so -0.0 counts as zero. Other raw data must be zero byte
  // by byte, and empty data counts as all zero.
  if (tensor.data_type() == onnx::TensorProto::FLOAT) {
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
      float value;
      std::memcpy(&value, raw.data() + i, 4);
      if (value != 0.0f) return false;
    }
    return true;
  }
  return std::ranges::all_of(raw, [](char byte) { return byte == 0; });
}
