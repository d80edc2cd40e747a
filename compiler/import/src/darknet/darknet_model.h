#pragma once

// What a DarkNet load builds: every completed section's record by layer
// number while the text is read, then only the kept records, renumbered;
// the network input and the detection counts the text declares.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "onnx_node.h"

struct darknet_model {
  // Set by a DarkNet load: the reader then hands out these records.
  bool active = false;
  std::vector<onnx_node> nodes;
  // Per record, the section it comes from as refusals name it.
  std::vector<std::string> origins;
  network_input_shape input{};
  std::int32_t classes = 0;
  std::int32_t boxes = 0;
  std::int32_t regions = 0;
  std::int32_t yolos = 0;
  // Weight arrays of the last weights load; records point into them.
  std::vector<std::unique_ptr<float[]>> buffers;
};
