// What a network takes of the engine's memory while it runs: its results in
// the arena, and the scratch pool as the engine links and runs its blocks.

#include "kova/qb3340/engine_memory.h"

#include "qb3340/block_steps.h"
#include "qb3340/scratch_pool.h"

namespace kova {

using namespace qb3340;

namespace {

constexpr std::uint64_t kMaxTaken = std::numeric_limits<std::int64_t>::max() / 4096;

// The output the engine computes for a node's block (none for a channel
// Concat: its sources hold it).
BlockOutput OutputOfNode(const onnx_node& node, const KOVA_QB3340_Loader::ProducedTensor& tensor) {
  if (!tensor.computed || tensor.channel_concat) return {};
  OutputShape shape{tensor.width, tensor.height, tensor.channels};
  if (tensor.type == kLSTMBlock) {
    shape.channels = node.lstm_input_dims[0];  // the sequence's steps
    shape.directions = node.lstm_direction == 2 ? 2 : 1;
  }
  return OutputOf(tensor.type, shape);
}

}  // namespace

void KOVA_QB3340_Loader::TrackEngineMemory(const onnx_node& node) {
  ProducedTensor& tensor = produced_.back();
  const BlockOutput output = OutputOfNode(node, tensor);
  // Held where the sums over thousands of blocks stay in range (far beyond
  // the engine).
  tensor.taken = static_cast<std::int64_t>(std::min(output.taken(), kMaxTaken));
  PoolBlock block{.runs = !tensor.channel_concat};
  // Results lie apart from the pool, in the arena.
  if (tensor.result) {
    result_floats_ += tensor.taken;
  } else {
    block.output_floats = output.floats();
    block.state_floats = output.state_floats;
  }
  // The engine links the block's inputs; a channel Concat's readers, and an
  // LSTM reading a Transpose, are linked to the sources behind it. The
  // reader's lists of readers are not what the engine counts.
  for (std::int32_t k = 0; k < node.inputs_number; ++k) {
    const std::int32_t input = node.inputs[k];
    const ProducedTensor& producer = produced_[static_cast<std::size_t>(input)];
    const bool behind = producer.channel_concat || ReadsSourcesBehind(tensor.type, producer.type);
    if (!behind) {
      block.reads.push_back(input);
      continue;
    }
    const std::vector<std::int32_t>& sources = pool_blocks_[static_cast<std::size_t>(input)].reads;
    block.reads.insert(block.reads.end(), sources.begin(), sources.end());
  }
  pool_blocks_.push_back(std::move(block));
}

PoolReach KOVA_QB3340_Loader::PoolReached() const { return PoolPeak(pool_blocks_); }

void KOVA_QB3340_Loader::CheckEngineMemory() {
  std::int64_t results = 0;
  for (std::int32_t r = 0; r < header_.n_results; ++r) results += header_.result_size[r];
  const std::int64_t arena = ArenaFloats(results, total_words_);
  const std::uint64_t input = InputFloats(static_cast<std::uint64_t>(header_.in_width),
                                          static_cast<std::uint64_t>(header_.in_height),
                                          static_cast<std::uint64_t>(header_.in_channels));
  const PoolReach pool = PoolReached();
  const std::uint64_t needed =
      ArenaNeeded(input, static_cast<std::uint64_t>(result_floats_), pool.peak);
  if (arena >= 0 && needed <= static_cast<std::uint64_t>(arena)) return;
  // The pool's busiest moment is one block's doing only when the model and
  // its results leave an arena at all.
  refused_block_ = arena >= 0 ? pool.block : -1;
  const EngineMemoryFigures figures{
      .model_floats = static_cast<std::uint64_t>(total_words_),
      .result_copies_floats = 2 * static_cast<std::uint64_t>(results),
      .input_slots_floats = 2 * TakenFloats(input),
      .result_outputs_floats = static_cast<std::uint64_t>(result_floats_),
      .pool_floats = saturating::Add(pool.peak, kPoolListFloats + kPoolSpareFloats)};
  ThrowIf(true, "Model is too big for the engine's memory",
          EngineMemoryRule(figures, refused_block_ >= 0));
}

}  // namespace kova
