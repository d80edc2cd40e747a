#pragma once

// Where the engine's scratch pool places the blocks it hands out. Its blocks
// lie in address order in a list of at most kPoolListBlocks entries. A block
// taken goes into the first free block it fits, whose rest is split off as a
// free block while the list has an entry for it; with the list full the
// whole free block is handed out. A block given back joins its free
// neighbours.
//
// The pool is modelled without end, so the highest block end is what a real
// pool must hold for the same blocks to land in the same places.

#include <cstdint>
#include <optional>
#include <vector>

namespace kova::qb3340 {

class FirstFitPool {
 public:
  struct Block {
    std::uint64_t offset = 0;  // floats from the pool's start
    std::uint64_t size = 0;
    bool used = false;
    bool operator==(const Block&) const = default;
  };

  FirstFitPool();

  // Offset of a block for `floats` rounded up to 64; none when nothing is
  // asked or no free block fits.
  std::optional<std::uint64_t> Take(std::uint64_t floats);
  // An offset no taken block starts at changes nothing.
  void GiveBack(std::uint64_t offset);

  const std::vector<Block>& blocks() const { return blocks_; }
  // The end of the highest block handed out so far: saturated once the
  // endless last block has gone out whole (a real pool would hand out all
  // it has left).
  std::uint64_t highest() const { return highest_; }

 private:
  std::vector<Block> blocks_;
  std::uint64_t highest_ = 0;
};

}  // namespace kova::qb3340
