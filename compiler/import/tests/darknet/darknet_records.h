#pragma once

// A DarkNet configuration loaded through a reader handle, with its records.

#include <cstdint>
#include <string>
#include <vector>

#include "darknet_reference.h"
#include "onnx_reader.h"

namespace kova::testing {

struct darknet_load {
  std::int32_t result = -1;
  std::string message;
  network_info info{};
  std::vector<onnx_node> records;
};

darknet_load LoadDarkNet(const std::string& cfg, const std::vector<char>& weights);

// The layers of `reference` whose outputs are the network's results, in
// record order: the layer each record marked as a graph output stands for.
// Fails the test (fatally: wrap the call in ASSERT_NO_FATAL_FAILURE) when
// `cfg` does not load with the reference's weights or its records do not
// follow the reference's layers.
void FindOutputLayers(const std::string& cfg, const DarkNetReference& reference,
                      std::vector<std::size_t>& output_layers);

}  // namespace kova::testing
