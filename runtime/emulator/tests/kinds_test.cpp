// Every block type has its row and a layer, and numbers that are no block
// type have neither, so the builder refuses them (code 5) rather than
// building a layer that is not there.
#include <gtest/gtest.h>

#include <cstdint>

#include "kinds/kind_factory.h"
#include "kova/qb3340/block_kinds.h"

namespace kova {
namespace {

TEST(EmulatorKinds, EveryKindTheEngineComputesHasALayer) {
  for (const qb3340::BlockKind& kind : qb3340::kBlockKinds) {
    EXPECT_NE(emulator::MakeLayer(kind.type), nullptr) << kind.type;
  }
}

TEST(EmulatorKinds, NumbersThatAreNoBlockTypeHaveNoRowAndNoLayer) {
  for (const std::int32_t type : {-1, 0, 3, 20, INT32_MAX}) {
    EXPECT_EQ(qb3340::FindBlockKind(type), nullptr) << type;
    EXPECT_EQ(qb3340::RecordBytes(type), 0u) << type;
    EXPECT_EQ(emulator::MakeLayer(type), nullptr) << type;
  }
}

// The record word the engine program links each kind's channel count by,
// as the board's own list numbers them (Concat: none, its sources' sum).
TEST(EmulatorKinds, ChannelCountsComeFromTheEngineProgramsRecordWords) {
  struct Row {
    std::int32_t type;
    std::uint32_t word;
  };
  const Row rows[] = {
      {qb3340::kConcatBlock, 0},
      {qb3340::kConvolutionBlock, 43},
      {qb3340::kMaxPoolingBlock, 44},
      {qb3340::kDenseBlock, 40},
      {qb3340::kGlobalAveragePoolingBlock, 42},
      {qb3340::kAddBlock, 40},
      {qb3340::kUpsampleBlock, 40},
      {qb3340::kAvgPoolingBlock, 44},
      {qb3340::kLSTMBlock, 40},
      {qb3340::kScaleBlock, 40},
      {qb3340::kTransposeBlock, 42},
      {qb3340::kMatMulBlock, 43},
      {qb3340::kSliceBlock, 40},
      {qb3340::kConvTransposeBlock, 44},
      {qb3340::kReshapeBlock, 42},
      {qb3340::kSigmoidBlock, 40},
      {qb3340::kAbsBlock, 40},
      {qb3340::kMulBlock, 40},
  };
  ASSERT_EQ(std::size(rows), std::size(qb3340::kBlockKinds));
  for (const Row& row : rows) {
    const qb3340::BlockKind* kind = qb3340::FindBlockKind(row.type);
    ASSERT_NE(kind, nullptr) << row.type;
    EXPECT_EQ(kind->channel_word, row.word) << row.type;
  }
}

}  // namespace
}  // namespace kova
