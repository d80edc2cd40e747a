// What a network takes of the engine's memory while it runs, followed node
// by node as the engine takes and gives back its layers' outputs.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// Floats the engine takes for the output of a node's block.
std::int64_t OutputFloats(const onnx_node& node, const KOVA_QB3340_Loader::ProducedTensor& tensor) {
  if (!tensor.computed || tensor.channel_concat) return 0;  // its sources hold it
  switch (tensor.type) {
    case kDenseBlock: return Round64(Even(std::int64_t{tensor.channels}));
    case kGlobalAveragePoolingBlock: return Round64(std::int64_t{tensor.channels}) + 64;
    case kLSTMBlock: {
      // The sequence and the final hidden and cell states.
      const std::int64_t directions = node.lstm_direction == 2 ? 2 : 1;
      return Product(PlaneSetFloats(tensor.width, tensor.height, directions),
                     std::int64_t{node.lstm_input_dims[0]} + 2);
    }
    default:
      // An element-wise block keeps a vector as one row.
      if (tensor.vector() && tensor.type != kConvolutionBlock && tensor.type != kMaxPoolingBlock &&
          tensor.type != kAvgPoolingBlock) {
        return PlaneSetFloats(tensor.channels, 1, 1);
      }
      return Product(
          static_cast<std::int64_t>(ChannelStride(static_cast<std::uint64_t>(tensor.width),
                                                  static_cast<std::uint64_t>(tensor.height))),
          tensor.channels);
  }
}

}  // namespace

void KOVA_QB3340_Loader::GiveBack(std::int32_t producer) {
  if (producer < 0) return;  // the network input has its own planes
  const auto at = static_cast<std::size_t>(producer);
  if (--readers_left_[at] > 0) return;
  // A channel Concat's readers read its sources: they are given back with it.
  for (const std::int32_t source : joined_sources_[at]) GiveBack(source);
  if (!produced_[at].result) live_floats_ -= Round64(produced_[at].floats);
}

void KOVA_QB3340_Loader::TrackEngineMemory(const onnx_node& node) {
  ProducedTensor& tensor = produced_.back();
  tensor.floats = OutputFloats(node, tensor);
  readers_left_.push_back(node.outputs_number);
  joined_sources_.emplace_back();
  if (tensor.channel_concat) {
    // Its sources stay taken until its own readers have run.
    joined_sources_.back().assign(node.sources, node.sources + node.sources_number);
    return;
  }
  // The pool hands out multiples of 64 floats; results lie apart from it.
  (tensor.result ? result_floats_ : live_floats_) += Round64(tensor.floats);
  peak_floats_ = std::max(peak_floats_, live_floats_);
  for (std::int32_t k = 0; k < node.sources_number; ++k) GiveBack(node.sources[k]);
}

void KOVA_QB3340_Loader::CheckEngineMemory() const {
  std::int64_t results = 0;
  for (std::int32_t r = 0; r < header_.n_results; ++r) results += header_.result_size[r];
  const std::int64_t input = Product(
      static_cast<std::int64_t>(ChannelStride(static_cast<std::uint64_t>(header_.in_width),
                                              static_cast<std::uint64_t>(header_.in_height))),
      header_.in_channels);
  // Two copies of the results and the model, as the engine keeps them; two
  // input planes; the result layers' outputs; the busiest moment of the
  // pool, whose list of blocks takes 1024 floats of its own.
  const std::int64_t needed =
      2 * results + total_words_ + 2 * Round64(input) + result_floats_ + peak_floats_ + 1024 + 64;
  ThrowIf(needed > static_cast<std::int64_t>(kEngineMemoryFloats),
          "Model is too big for the engine's memory");
}

}  // namespace kova
