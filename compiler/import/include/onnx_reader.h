#pragma once

// The model reader's handle interface, internal to the compiler library:
// create a reader, load one model into it, read network_info and the node
// records, read the accumulated message text, destroy the reader.

#include <cstdint>
#include <string>

#include "onnx_node.h"

namespace onnx_reader {

// Results are onnx_reader_result codes.
std::int32_t Create(std::int32_t* handle);
std::int32_t LoadEx(std::int32_t handle, const void* model, std::uint32_t size);
std::int32_t LoadDarkNet(std::int32_t handle, const void* cfg, std::uint32_t cfg_size,
                         const void* weights, std::uint32_t weights_size);
std::int32_t GetNetworkInfo(std::int32_t handle, network_info* info);
// Number of records handed out; 0 for an unknown handle.
std::int32_t GetNodeCount(std::int32_t handle);
std::int32_t GetNode(std::int32_t handle, std::int32_t index, onnx_node* node);
// The source node record `index` comes from, as refusals name it
// (refusal_tail.h): the ONNX node's name, operator and graph position, or
// the DarkNet section and its line; "" when not known.
std::string GetNodeOrigin(std::int32_t handle, std::int32_t index);
// The refused node and its rule that the text of a failed load ends with,
// without the parentheses: "section [maxpool] at line 9: ..."; "" when the
// text names none.
std::string GetRefusalTail(std::int32_t handle);
// The reader's message text; "" for an unknown handle. Valid until the text
// changes or the handle is destroyed.
const char* GetErrorText(std::int32_t handle);
// The first ConvTranspose node of the loaded ONNX model, as refusals name a
// node (OnnxNodeOrigin); "" when it has none or for an unknown handle. Its records are the layers
// it became, which a family without them refuses by the node's name.
std::string GetReplacedConvTranspose(std::int32_t handle);
void Destroy(std::int32_t handle);

}  // namespace onnx_reader
