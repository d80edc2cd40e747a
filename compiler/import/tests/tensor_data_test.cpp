// Reading constant tensors: float data in place, half floats converted.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "constants/half_float.h"
#include "onnx_class.h"

namespace {

// Covers plain values, the largest finite half, both infinities, a NaN, the smallest and largest
// subnormals, the smallest normal and negative zero, each compared exactly.
TEST(TensorData, HalfFloatsConvertExactly) {
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_EQ(HalfToFloat(0x7C00), INFINITY);
  EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
  EXPECT_EQ(HalfToFloat(0x0400), std::ldexp(1.0f, -14));
  const float negative_zero = HalfToFloat(0x8000);
  EXPECT_EQ(negative_zero, 0.0f);
  EXPECT_TRUE(std::signbit(negative_zero));
}

// The value count is independent of dims, so tests can build a mismatch. Values run 0, 1, ... up
// to values - 1.
onnx::TensorProto FloatTensor(std::vector<std::int64_t> dims, int values) {
  onnx::TensorProto tensor;
  tensor.set_data_type(onnx::TensorProto::FLOAT);
  for (const auto d : dims) tensor.add_dims(d);
  for (int i = 0; i < values; ++i) tensor.add_float_data(static_cast<float>(i));
  return tensor;
}

TEST(TensorData, FloatDataIsUsedInPlaceWhenItsLengthMatchesTheDims) {
  onnx_class reader;
  const onnx::TensorProto tensor = FloatTensor({2, 3, 2}, 12);
  const float* data = nullptr;
  std::int32_t count = 0;
  ASSERT_EQ(reader.ReadFloatTensor(tensor, data, count), 0);
  // The data pointer is the tensor's own float_data storage.
  EXPECT_EQ(data, tensor.float_data().data());
  EXPECT_EQ(count, 12);

  // Dims 2 x 3 expect 6 values against 12, so the call returns 2 and sets the text.
  EXPECT_EQ(reader.ReadFloatTensor(FloatTensor({2, 3}, 12), data, count), 2);
  EXPECT_EQ(reader.message_text(), "ERROR: Mismatch in tensor dimentions.");
}

TEST(TensorData, EmptyRawDataReadsNothingAndSaysSo) {
  onnx_class reader;
  onnx::TensorProto tensor;
  tensor.set_data_type(onnx::TensorProto::FLOAT);
  tensor.add_dims(4);
  // data and count start non-null and non-zero to show the call resets them.
  const float* data = reinterpret_cast<const float*>(&tensor);
  std::int32_t count = 7;
  // With neither float_data nor raw_data the call still returns 0, but it sets data and count to
  // nothing and sets a text.
  EXPECT_EQ(reader.ReadFloatTensor(tensor, data, count), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(reader.message_text(), "ERROR: Tensor data is empty.");
}

TEST(TensorData, IntegerDataKeepsItsWidth) {
  onnx_class reader;
  onnx::TensorProto tensor;
  tensor.set_data_type(onnx::TensorProto::INT64);
  tensor.add_dims(2);
  const std::int64_t values[] = {5, -6};
  tensor.set_raw_data(values, sizeof values);
  const void* data = nullptr;
  std::int32_t count = 0;
  ASSERT_EQ(reader.ReadIntTensor(tensor, data, count), 0);
  EXPECT_EQ(count, 2);
  std::int64_t second;
  // The second value starts at byte 8, so INT64 elements keep their 8-byte width.
  std::memcpy(&second, static_cast<const char*>(data) + 8, 8);
  EXPECT_EQ(second, -6);

  // A second dim of 3 makes 2 x 3 = 6 expected values against the 2 present.
  tensor.add_dims(3);
  EXPECT_EQ(reader.ReadIntTensor(tensor, data, count), 2);
  EXPECT_EQ(reader.message_text(), "ERROR: Mismatch in tensor dimentions.");
}

}  // namespace
