#pragma once

// How far into the scratch pool a network's blocks reach. The engine takes
// a block's output from the pool just before the block runs and gives it
// back once every link that reads it has been read; an output nobody reads
// stays until the pass ends. The pool places blocks first fit, so a block
// may land above the sum of the outputs live with it. The compiler refuses
// by this count, so it must follow the engine's links and placement
// exactly, whatever the network's reader lists say.

#include <cstdint>
#include <span>
#include <vector>

namespace kova::qb3340 {

// A block as the pool sees it.
struct PoolBlock {
  // Floats of its output in the pool (0 for a result, which lies in the
  // arena, and for a block that computes nothing).
  std::uint64_t output_floats = 0;
  // Floats of each of its two state blocks (an LSTM's final hidden and cell
  // states), taken after its output; 0 for none.
  std::uint64_t state_floats = 0;
  // False for a block the engine never runs (a channel Concat, whose
  // readers read its sources in its place).
  bool runs = true;
  // The blocks whose outputs it reads, one entry per link as the engine
  // links them (a block read twice counts twice); -1 is the network input.
  std::vector<std::int32_t> reads;
};

// How far a pass reaches into the pool, and the block whose output (or
// state) reaches there first: the one a network too big for the engine
// breaks at.
struct PoolReach {
  // The highest block end (saturated when the pass runs out of pool
  // whatever its size).
  std::uint64_t peak = 0;
  std::int32_t block = -1;  // -1: no block takes any of the pool
};

// Blocks in run order, each reading only blocks before it.
PoolReach PoolPeak(std::span<const PoolBlock> blocks);

}  // namespace kova::qb3340
