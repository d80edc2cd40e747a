// The arena and the scratch pool: node chain, block list, first-fit blocks
// that split and merge again.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kova/emulator/blob_alloc.h"
#include "kova/emulator/tz_allocator.h"

namespace kova::emulator {
namespace {

// A node size of 7 words gives nodes 8 words apart, as the addresses show: the 40 words hold 5 of
// them, handed out in order from the start of the memory.
TEST(BlockAlloc, ChainsNodesInOrderAndReusesTheLastFreed) {
  alignas(16) std::uint32_t memory[40];
  C_BlockAlloc pool;
  // A node size of zero is refused.
  EXPECT_FALSE(pool.Init(memory, 40, 0));
  ASSERT_TRUE(pool.Init(memory, 40, 7));  // nodes of 8 words: 5 of them
  std::vector<void*> nodes;
  while (void* node = pool.Allocate()) nodes.push_back(node);
  ASSERT_EQ(nodes.size(), 5u);
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], memory + 8 * i);
  pool.Deallocate(nodes[3]);
  // The freed node comes back first; with it taken, all five are out again, so the pool has
  // nothing left.
  EXPECT_EQ(pool.Allocate(), nodes[3]);
  EXPECT_EQ(pool.Allocate(), nullptr);
}

// Four nodes of a block pool back a C_TZList, so at most four entries are linked at once.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pool_.Init(memory_, 32, 8));  // four nodes
    list_.Init(&pool_);
  }
  void Mark(BlockNode* node, std::uint32_t size) { node->size = size; }
  // GetAt(0) puts the list's cursor on the first entry and GetNext moves it on, giving null past
  // the last.
  std::vector<std::uint32_t> Sizes() {
    std::vector<std::uint32_t> sizes;
    for (BlockNode* node = list_.GetAt(0); node != nullptr; node = list_.GetNext()) {
      sizes.push_back(node->size);
    }
    return sizes;
  }

  alignas(16) std::uint32_t memory_[32];
  C_BlockAlloc pool_;
  C_TZList list_;
};

TEST_F(ListTest, AddAtCountAppendsAndBeyondCountChangesNothing) {
  Mark(list_.AddTail(), 1);
  Mark(list_.AddAt(0), 0);
  Mark(list_.AddAt(2), 2);  // position count appends
  // With three entries, position 4 lies past the count, so nothing is linked and null comes back.
  EXPECT_EQ(list_.AddAt(4), nullptr);
  EXPECT_EQ(Sizes(), (std::vector<std::uint32_t>{0, 1, 2}));
  Mark(list_.AddAt(1), 9);
  EXPECT_EQ(Sizes(), (std::vector<std::uint32_t>{0, 9, 1, 2}));
  EXPECT_EQ(list_.AddTail(), nullptr);  // the pool is empty
  EXPECT_EQ(list_.count(), 4);
}

TEST_F(ListTest, RemoveAtUnlinksAndMovesTheCursorToThePredecessor) {
  for (std::uint32_t size = 0; size < 3; ++size) Mark(list_.AddTail(), size);
  // Index 3 equals the count of three, so nothing is removed.
  list_.RemoveAt(3);
  EXPECT_EQ(list_.count(), 3);
  list_.RemoveAt(1);
  // Removing index 1 leaves the cursor on index 0, so GetNext reaches the entry that followed the
  // removed one.
  EXPECT_EQ(list_.cursor_index(), 0);
  EXPECT_EQ(list_.GetNext()->size, 2u);
  EXPECT_EQ(list_.GetNext(), nullptr);
  EXPECT_EQ(list_.GetAt(2), nullptr);
  EXPECT_EQ(Sizes(), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_NE(list_.AddTail(), nullptr);  // the removed node went back
}

// Offset and size in floats from the first block's start, and the used flag; the defaulted
// comparison lets whole lists be compared.
struct PoolBlock {
  std::ptrdiff_t offset;
  std::uint32_t size;
  std::uint32_t used;
  bool operator==(const PoolBlock&) const = default;
};

class BlobTest : public ::testing::Test {
 protected:
  // The blocks begin 1024 floats into the area, as the first allocation shows, and share 64 * 200
  // = 12800 floats.
  static constexpr std::uint32_t kBlockFloats = 64 * 200;
  static constexpr std::size_t kFloats = 1024 + kBlockFloats;
  void SetUp() override { ASSERT_TRUE(pool_.Init(memory_.data(), kFloats)); }
  std::vector<PoolBlock> Blocks() {
    std::vector<PoolBlock> blocks;
    C_TZList& list = pool_.blocks();
    for (BlockNode* node = list.GetAt(0); node != nullptr; node = list.GetNext()) {
      blocks.push_back({node->address - (memory_.data() + 1024), node->size, node->used});
    }
    return blocks;
  }

  alignas(16) std::array<float, kFloats> memory_{};
  C_BlobAlloc pool_;
};

TEST_F(BlobTest, AllocationsRoundTo64AndSplitTheFirstFreeBlock) {
  float* first = pool_.Allocate(100);
  EXPECT_EQ(first, memory_.data() + 1024);
  // 100 floats round up to 128, split off the front of the one free block.
  EXPECT_EQ(Blocks(), (std::vector<PoolBlock>{{0, 128, 1}, {128, kBlockFloats - 128, 0}}));
  float* second = pool_.Allocate(64);
  EXPECT_EQ(second, first + 128);
  // Only 12800 - 192 = 12608 floats are free, so a request for all 12800 fails.
  EXPECT_EQ(pool_.Allocate(kBlockFloats), nullptr);
  pool_.Deallocate(first);
  EXPECT_EQ(Blocks(),
            (std::vector<PoolBlock>{{0, 128, 0}, {128, 64, 1}, {192, kBlockFloats - 192, 0}}));
  // A fitting block is reused before the large one.
  EXPECT_EQ(pool_.Allocate(1), first);
  // Freeing both used blocks merges the free neighbours back into one block of the whole size.
  pool_.Deallocate(first);
  pool_.Deallocate(second);
  EXPECT_EQ(Blocks(), (std::vector<PoolBlock>{{0, kBlockFloats, 0}}));
}

// How high blocks reach, not how much is taken: a block too large for the
// hole below it lies above.
TEST_F(BlobTest, PeakIsTheHighestBlockEnd) {
  float* first = pool_.Allocate(64);
  pool_.Allocate(64);
  pool_.Deallocate(first);
  // The 64-float hole at 0 is too small for 128, so the block lies at 128: 192 floats taken, but
  // the highest end is 128 + 128 = 256.
  EXPECT_EQ(pool_.Allocate(128), first + 128);
  EXPECT_EQ(pool_.taken_floats(), 192u);
  EXPECT_EQ(pool_.peak_floats(), 256u);
}

TEST_F(BlobTest, UnknownAddressesChangeNothingButMergeFreeNeighbours) {
  float* block = pool_.Allocate(64);
  // block + 1 starts no block, so the list stays as it was.
  pool_.Deallocate(block + 1);
  EXPECT_EQ(Blocks(), (std::vector<PoolBlock>{{0, 64, 1}, {64, kBlockFloats - 64, 0}}));
  pool_.Deallocate(block);
  pool_.Deallocate(block);  // a second give-back changes nothing
  EXPECT_EQ(Blocks(), (std::vector<PoolBlock>{{0, kBlockFloats, 0}}));
}

TEST_F(BlobTest, WithoutFreeNodesTheWholeBlockIsHandedOut) {
  // 128 nodes: 127 blocks taken and the free remainder use them all.
  std::vector<float*> taken;
  for (int i = 0; i < 127; ++i) taken.push_back(pool_.Allocate(64));
  // 127 used blocks of 64 plus the free remainder fill all 128 list entries.
  ASSERT_EQ(Blocks().size(), 128u);
  // No entry is left to split with, so one float gets the whole remainder of 12800 - 127 * 64 =
  // 4672 floats.
  float* last = pool_.Allocate(1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Blocks().back(), (PoolBlock{127 * 64, kBlockFloats - 127 * 64, 1}));
  EXPECT_EQ(pool_.Allocate(1), nullptr);
  for (float* address : taken) pool_.Deallocate(address);
  pool_.Deallocate(last);
  EXPECT_EQ(Blocks(), (std::vector<PoolBlock>{{0, kBlockFloats, 0}}));
}

TEST(BlobAllocInit, RefusesAnAreaWithoutRoomForBlocks) {
  alignas(16) static float memory[1100];
  C_BlobAlloc pool;
  // An area of 1024 floats leaves no room for a block after the first 1024; 1100 does.
  EXPECT_FALSE(pool.Init(memory, 1024));
  EXPECT_TRUE(pool.Init(memory, 1100));
}

TEST(TZAllocator, GrantsAlignedPiecesUpToTheLimit) {
  alignas(16) static float arena[256];
  C_TZAllocator allocator;
  allocator.Init(arena, 200);
  EXPECT_EQ(allocator.Alloc(3), arena);
  // The cursor stands off a boundary: the step costs a fixed 16.
  EXPECT_EQ(allocator.Alloc(100), arena + 4);
  // The step from float 3 to float 4 still counts 16, so 119 count as used while the cursor stands
  // at 104.
  EXPECT_EQ(allocator.used, 3u + 16 + 100);
  // The cursor at 104 is on a boundary, so no step is charged: 119 + 82 = 201 passes the limit of
  // 200, while 81 brings used to exactly 200.
  EXPECT_EQ(allocator.Alloc(82), nullptr);
  EXPECT_EQ(allocator.Alloc(81), arena + 104);
  EXPECT_EQ(allocator.used, 200u);
}

}  // namespace
}  // namespace kova::emulator
