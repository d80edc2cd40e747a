#pragma once

// A DarkNet configuration text and its weights into a darknet_model.

#include <cstdint>
#include <string_view>

#include "darknet/darknet_model.h"
#include "onnx_node.h"
#include "state/reader_message.h"

struct darknet_section;

// Parses the text, keeps and renumbers the layer records, then reads the
// weights.
std::int32_t LoadDarkNet(std::string_view cfg, const void* weights, std::uint32_t weights_size,
                         darknet_model& model, reader_message& message);

// Completes the record of the section numbered `layer` and appends it.
std::int32_t AddDarkNetNode(darknet_section& section, std::int32_t layer, darknet_model& model,
                            reader_message& message);

// Reads each convolution's arrays from the weights file into the records.
std::int32_t LoadDarkNetWeights(const void* weights, std::uint32_t size, darknet_model& model,
                                reader_message& message);

std::int32_t GetDarkNetNode(std::int32_t index, onnx_node* node, const darknet_model& model,
                            reader_message& message);
