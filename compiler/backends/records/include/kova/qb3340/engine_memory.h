#pragma once

// What a network takes of the QB3340 engine's memory: the floats each
// block's output takes, and how the memory is shared out. The engine
// emulator lays its memory out this way and the compiler refuses a network
// that would not fit it, so a model that compiles also finds its room.
//
// From the top of the engine's memory down: the model and two copies of the
// results (one per result bank). Below them the arena: the two input slots,
// the outputs of the result blocks (kept for the whole run), and then the
// scratch pool, which holds every other block's output from the moment the
// block runs until its last reader has, and keeps its own list of blocks in
// its first kPoolListFloats.
//
// Standard headers only.

#include <algorithm>
#include <cstdint>

#include "kova/qb3340/block_kinds.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/qb3340/plane_layout.h"
#include "kova/saturating.h"

namespace kova::qb3340 {

inline constexpr std::uint64_t kPoolListFloats = 1024;
// The list has a node of 8 words for each block, free or taken.
inline constexpr std::uint64_t kPoolListBlocks = kPoolListFloats / 8;
// Beyond its list and its busiest moment, the pool is given one block of
// room to spare.
inline constexpr std::uint64_t kPoolSpareFloats = 64;

// The arena and the pool hand out multiples of 64 floats; a saturated size
// stays saturated.
constexpr std::uint64_t TakenFloats(std::uint64_t floats) {
  return floats > saturating::kSaturated - 63 ? saturating::kSaturated : Round64(floats);
}

// A block's output: `planes` planes of plane_floats each. An LSTM also keeps
// its final hidden and cell states, of state_floats each, in blocks of
// their own.
struct BlockOutput {
  std::uint64_t plane_floats = 0;
  std::uint64_t planes = 0;
  std::uint64_t state_floats = 0;

  constexpr std::uint64_t floats() const { return saturating::Multiply(plane_floats, planes); }
  // What it takes of the arena or the pool, every block rounded.
  constexpr std::uint64_t taken() const {
    const std::uint64_t states = state_floats == 0 ? 0 : TakenFloats(state_floats);
    return saturating::Add(TakenFloats(floats()), saturating::Add(states, states));
  }
};

// A block's output shape: width, height and channels; for an LSTM the
// hidden size, the batch, the sequence's steps and its directions. A
// negative count (a record not checked yet) counts as none.
struct OutputShape {
  std::int64_t width = 0, height = 0, channels = 0;
  std::int64_t directions = 1;
};

// The output of a block of `type` that the engine computes (a Concat along
// the columns: a channel Concat's readers read its sources).
constexpr BlockOutput OutputOf(std::int32_t type, const OutputShape& shape) {
  const auto count = [](std::int64_t v) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
  };
  const std::uint64_t width = count(shape.width), height = count(shape.height);
  const std::uint64_t channels = count(shape.channels);
  const BlockKind* kind = FindBlockKind(type);
  switch (kind != nullptr ? kind->output : OutputLayout::element_wise) {
    case OutputLayout::filter_vector: return {Round64(Even(channels)), 1};
    case OutputLayout::channel_vector_and_row: return {Round64(channels) + 64, 1};
    case OutputLayout::sequence_and_states: {
      const std::uint64_t state =
          saturating::Multiply(ChannelStride(width, height), count(shape.directions));
      return {state, channels, state};
    }
    case OutputLayout::planes_or_vector: return {ChannelStride(width, height), channels};
    case OutputLayout::whole_planes: return {PlaneFloats(width, height), channels};
    case OutputLayout::element_wise: break;
  }
  if (IsVector(shape.width, shape.height)) return {PlaneFloats(channels, std::uint64_t{1}), 1};
  return {PlaneFloats(width, height), channels};
}

// Floats of one input slot: the network input's planes.
constexpr std::uint64_t InputFloats(std::uint64_t width, std::uint64_t height,
                                    std::uint64_t channels) {
  return saturating::Multiply(ChannelStride(width, height), channels);
}

// The arena: what the model and the two copies of its results leave of the
// engine's memory (negative when they do not fit).
constexpr std::int64_t ArenaFloats(std::int64_t result_floats, std::int64_t model_words) {
  return static_cast<std::int64_t>(kEngineMemoryFloats) - 2 * result_floats - model_words;
}

// What the arena must hold for a network: two input slots, its result
// blocks' outputs (`results_taken`) and a pool that holds its list, its
// blocks up to the highest end they reach (`pool_peak`) and a block to spare.
constexpr std::uint64_t ArenaNeeded(std::uint64_t input_floats, std::uint64_t results_taken,
                                    std::uint64_t pool_peak) {
  const std::uint64_t slot = TakenFloats(input_floats);
  return saturating::Add(
      saturating::Add(saturating::Add(slot, slot), saturating::Add(results_taken, pool_peak)),
      kPoolListFloats + kPoolSpareFloats);
}

}  // namespace kova::qb3340
