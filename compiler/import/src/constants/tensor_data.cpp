// Constant tensors as the records hold them: float data used in place where
// the model stores floats, converted into reader buffers where it stores
// half floats.

#include <bit>
#include <cstring>

#include "constants/half_float.h"
#include "constants/tensor_data.h"
#include "constants/tensor_values.h"
#include "reader_messages.h"
#include "refusal_tail.h"

namespace {

constexpr char kEmpty[] = "ERROR: Tensor data is empty.";

}  // namespace

// Widens an IEEE half to a float bit by bit. The sign moves to bit 31, the mantissa gains 13 low
// zero bits, and the exponent bias goes from 15 to 127, hence the 112 added. Half 0x3C00 has
// exponent 15, which becomes 127, giving 1.0.
float HalfToFloat(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1Fu;
  std::uint32_t mantissa = half & 0x3FFu;
  std::uint32_t bits;
  // An all-ones exponent keeps infinity as infinity, and a NaN keeps its payload bits.
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // Subnormal: shift the leading one into the implicit place.
    exponent = 113;
    // Mantissa 0x200 shifts once to reach bit 10, which leaves exponent 112 and a zero fraction.
    // That is 2^-15, the value of half 0x0200.
    while ((mantissa & 0x400u) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
  }
  return std::bit_cast<float>(bits);
}

// Tries the stores in this order: float_data, then int32_data, then raw_data by declared type.
// Float data is returned pointing into the tensor itself, so it stays valid only while the tensor
// does. Half data is converted into a buffer taken from the arena.
std::int32_t ReadFloatTensor(const onnx::TensorProto& tensor, float_arena& buffers,
                             reader_message& message, const float*& data, std::int32_t& count) {
  data = nullptr;
  count = 0;
  const std::int64_t n = TensorElementCount(tensor);
  const auto mismatch = [&](std::int64_t length) {
    message.Append(kTensorMismatch);
    message.ExplainRefusal("the constant '" + tensor.name() + "' holds " + std::to_string(length) +
                           " values, and its dims " + ValueListText(tensor.dims()) + " need " +
                           std::to_string(n));
    return READER_MODEL_ERROR;
  };
  const auto convert_halves = [&](std::int64_t length, auto half_at) -> std::int32_t {
    // A half count that differs from the dims is refused before any buffer is taken from the
    // arena.
    if (length != n) return mismatch(length);
    float* buffer = buffers.Allocate(static_cast<std::size_t>(n));
    if (buffer == nullptr) {
      message.Append(kNoBufferMemory);
      return READER_NO_MEMORY;
    }
    for (std::int64_t i = 0; i < n; ++i) buffer[i] = HalfToFloat(half_at(i));
    data = buffer;
    count = static_cast<std::int32_t>(n);
    return READER_OK;
  };
  if (tensor.float_data_size() > 0) {
    if (tensor.float_data_size() != n) return mismatch(tensor.float_data_size());
    data = tensor.float_data().data();
    count = static_cast<std::int32_t>(n);
    return READER_OK;
  }
  if (tensor.int32_data_size() > 0) {
    // int32_data holds half floats in the low 16 bits of each element.
    return convert_halves(tensor.int32_data_size(), [&](std::int64_t i) {
      return static_cast<std::uint16_t>(tensor.int32_data(static_cast<int>(i)));
    });
  }
  const std::string& raw = tensor.raw_data();
  // A tensor with no data in any store appends the empty-tensor message but still succeeds, with a
  // null pointer and count 0, so the caller sees the field as absent.
  if (raw.empty()) {
    message.Append(kEmpty);
    return READER_OK;
  }
  if (tensor.data_type() == onnx::TensorProto::FLOAT) {
    // Only whole 4-byte groups are counted, so a trailing partial float does not count toward the
    // length.
    if (static_cast<std::int64_t>(raw.size() / 4) != n)
      return mismatch(static_cast<std::int64_t>(raw.size() / 4));
    data = reinterpret_cast<const float*>(raw.data());
    count = static_cast<std::int32_t>(n);
    return READER_OK;
  }
  if (tensor.data_type() == onnx::TensorProto::FLOAT16) {
    return convert_halves(static_cast<std::int64_t>(raw.size() / 2), [&](std::int64_t i) {
      std::uint16_t half;
      std::memcpy(&half, raw.data() + 2 * i, sizeof half);
      return half;
    });
  }
  // Raw data of any other declared type is left unread and still succeeds, with nothing read.
  return READER_OK;
}

// Never converts. The pointer addresses 4-byte or 8-byte elements in the tensor's own storage, and
// the caller must know which width it got.
std::int32_t ReadIntTensor(const onnx::TensorProto& tensor, reader_message& message,
                           const void*& data, std::int32_t& count) {
  data = nullptr;
  count = 0;
  const std::int64_t n = TensorElementCount(tensor);
  const auto take = [&](const void* values, std::int64_t length) -> std::int32_t {
    // A length mismatch is refused with the generic mismatch message only, with no explanation.
    if (length != n) {
      message.Append(kTensorMismatch);
      return READER_MODEL_ERROR;
    }
    data = values;
    count = static_cast<std::int32_t>(n);
    return READER_OK;
  };
  if (tensor.int32_data_size() > 0)
    return take(tensor.int32_data().data(), tensor.int32_data_size());
  if (tensor.int64_data_size() > 0)
    return take(tensor.int64_data().data(), tensor.int64_data_size());
  const std::string& raw = tensor.raw_data();
  if (raw.empty()) {
    message.Append(kEmpty);
    return READER_OK;
  }
  if (tensor.data_type() == onnx::TensorProto::INT32)
    return take(raw.data(), static_cast<std::int64_t>(raw.size() / 4));
  if (tensor.data_type() == onnx::TensorProto::INT64)
    return take(raw.data(), static_cast<std::int64_t>(raw.size() / 8));
  return READER_OK;
}
