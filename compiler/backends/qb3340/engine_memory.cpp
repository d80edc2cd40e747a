// What a network takes of the engine's memory while it runs, followed node
// by node as the engine takes and gives back its layers' outputs.

#include "kova/qb3340/engine_memory.h"

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

constexpr std::uint64_t kMaxTaken = std::numeric_limits<std::int64_t>::max() / 4096;

// Floats the engine takes for the output of a node's block, held where the
// sums over thousands of blocks stay in range (far beyond the engine).
std::int64_t TakenByOutput(const onnx_node& node,
                           const KOVA_QB3340_Loader::ProducedTensor& tensor) {
  if (!tensor.computed || tensor.channel_concat) return 0;  // its sources hold it
  OutputShape shape{tensor.width, tensor.height, tensor.channels};
  if (tensor.type == kLSTMBlock) {
    shape.channels = node.lstm_input_dims[0];  // the sequence's steps
    shape.directions = node.lstm_direction == 2 ? 2 : 1;
  }
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(OutputOf(tensor.type, shape).taken(), kMaxTaken));
}

}  // namespace

void KOVA_QB3340_Loader::GiveBack(std::int32_t producer) {
  if (producer < 0) return;  // the network input has its own planes
  const auto at = static_cast<std::size_t>(producer);
  if (--readers_left_[at] > 0) return;
  // A channel Concat's readers read its sources: they are given back with it.
  for (const std::int32_t source : joined_sources_[at]) GiveBack(source);
  if (!produced_[at].result) live_floats_ -= produced_[at].taken;
}

void KOVA_QB3340_Loader::TrackEngineMemory(const onnx_node& node) {
  ProducedTensor& tensor = produced_.back();
  tensor.taken = TakenByOutput(node, tensor);
  readers_left_.push_back(node.outputs_number);
  joined_sources_.emplace_back();
  if (tensor.channel_concat) {
    // Its sources stay taken until its own readers have run.
    joined_sources_.back().assign(node.sources, node.sources + node.sources_number);
    return;
  }
  // Results lie apart from the pool, in the arena.
  (tensor.result ? result_floats_ : live_floats_) += tensor.taken;
  peak_floats_ = std::max(peak_floats_, live_floats_);
  for (std::int32_t k = 0; k < node.sources_number; ++k) GiveBack(node.sources[k]);
}

void KOVA_QB3340_Loader::CheckEngineMemory() const {
  std::int64_t results = 0;
  for (std::int32_t r = 0; r < header_.n_results; ++r) results += header_.result_size[r];
  const std::int64_t arena = ArenaFloats(results, total_words_);
  const std::uint64_t input = InputFloats(static_cast<std::uint64_t>(header_.in_width),
                                          static_cast<std::uint64_t>(header_.in_height),
                                          static_cast<std::uint64_t>(header_.in_channels));
  // Neither the results nor the peak count below zero.
  const std::uint64_t needed = ArenaNeeded(input, static_cast<std::uint64_t>(result_floats_),
                                           static_cast<std::uint64_t>(peak_floats_));
  ThrowIf(arena < 0 || needed > static_cast<std::uint64_t>(arena),
          "Model is too big for the engine's memory");
}

}  // namespace kova
