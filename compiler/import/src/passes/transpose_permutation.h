// The axis order a Transpose node gives its result.
#pragma once

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <vector>

// Without a perm attribute ONNX reverses the `rank` axes.
inline std::vector<std::int64_t> TransposePermutation(const onnx::NodeProto& transpose,
                                                      std::size_t rank) {
  for (const auto& attribute : transpose.attribute()) {
    if (attribute.name() == "perm") return {attribute.ints().begin(), attribute.ints().end()};
  }
  std::vector<std::int64_t> reversed;
  for (std::size_t axis = rank; axis > 0; --axis)
    reversed.push_back(static_cast<std::int64_t>(axis - 1));
  return reversed;
}
