#pragma once

// A DarkNet configuration loaded through a reader handle, with its records.

#include <cstdint>
#include <string>
#include <vector>

#include "onnx_reader.h"

namespace kova::testing {

struct darknet_load {
  std::int32_t result = -1;
  std::string message;
  network_info info{};
  std::vector<onnx_node> records;
};

darknet_load LoadDarkNet(const std::string& cfg, const std::vector<char>& weights);

}  // namespace kova::testing
