#pragma once

// Integer values of a constant tensor, whatever integer form it is stored in.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

// The tensor's INT64 or INT32 values; nothing for another type or for data
// whose length differs from its dims.
std::optional<std::vector<std::int64_t>> TensorIntegers(const onnx::TensorProto& tensor);

// Element count from the dims, each taken as a 32-bit value; no dims gives 1.
std::int64_t TensorElementCount(const onnx::TensorProto& tensor);

// A 64-bit attribute or tensor value brought into the 32-bit fields without
// wrapping around.
std::int32_t ClampToInt32(std::int64_t value);

// True when the tensor declares no element type or one of the given types.
bool TypeAbsentOrOneOf(const onnx::TensorProto& tensor, std::initializer_list<int> types);

// True when every element of the tensor is zero (negative zero included).
bool TensorIsAllZero(const onnx::TensorProto& tensor);
