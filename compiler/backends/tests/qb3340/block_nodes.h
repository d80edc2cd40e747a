#pragma once

// Node records built by hand, the way the model reader hands them over, and
// a compile straight from them through the QB3340 compiler object.

#include <kova/qb3340/config_block.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "onnx_node.h"

namespace kova::qb3340_test {

// A node of `type` at `index` reading the blocks `inputs` (as many
// tensor operands; none: the network input), whose input and output planes
// are w x h x c.
onnx_node PlaneNode(layer_type type, std::int32_t index, std::vector<std::int32_t> inputs,
                    std::int32_t w, std::int32_t h, std::int32_t c);

// A convolution at node 0 of a w x h x in_channels input: kernel kw x kh,
// stride and no padding, `filters` filters with weights 0, 1, 2, ... and
// no bias; output size as the kernel gives it.
onnx_node ConvNode(std::int32_t w, std::int32_t h, std::int32_t in_channels, std::int32_t filters,
                   std::int32_t kw, std::int32_t kh, std::int32_t stride,
                   std::vector<float>& weights);

// An LSTM at `index` reading `inputs` (none: the network input): `steps`
// steps of `input` values, batch 1, `hidden` cells; `direction` as the
// node gives it (2: both ways). Its weights are all 1 and live in w and r.
onnx_node LstmNode(std::int32_t index, std::vector<std::int32_t> inputs, std::int32_t steps,
                   std::int32_t input, std::int32_t hidden, std::int32_t direction,
                   std::vector<float>& w, std::vector<float>& r);

struct Compiled {
  bool ok = false;
  std::string error;
  std::string rule;                 // the rule a refusal names, in words
  std::int32_t refused_block = -1;  // where the image's refusal breaks; -1: the whole model
  std::vector<std::uint32_t> words;
  qb3340::S_NNHeader header{};  // the compiler object's header, also after a failure
  std::uint64_t pool_peak = 0;  // the compiler's count of the scratch pool at its busiest
};

// Init, AddLayer for each node (the last one gets label_dim = its channels
// and becomes the network's output unless `last_is_result` is false, as for
// a block the engine computes nothing for), MakeTZMemoryImage.
Compiled CompileNodes(std::vector<onnx_node> nodes, bool last_is_result = true);

// Word where block `block`'s record starts, by the records' own sizes.
std::size_t BlockStart(const Compiled& compiled, std::size_t block);

// Block `block`'s record read back as Record, and its weights.
template <class Record>
Record RecordOf(const Compiled& compiled, std::size_t block) {
  Record record;
  std::memcpy(&record, compiled.words.data() + BlockStart(compiled, block), sizeof record);
  return record;
}
std::vector<float> WeightsOf(const Compiled& compiled, std::size_t block);

}  // namespace kova::qb3340_test
