// Models at the edge of unit 0's window: the plan refuses exactly what does
// not fit, and refuses it before a single constant is read or copied.

#include <sys/mman.h>

#include <string>

#include <gtest/gtest.h>

#include <kova/memory_map.h>

#include "image_walker.h"
#include "model_records.h"

namespace kova::qb5590_test {
namespace {

// Floats that nobody may read: a compile that touches them ends the test
// program with a fault.
class UnreadableFloats {
 public:
  explicit UnreadableFloats(std::size_t count) : bytes(count * sizeof(float)) {
    pages = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_NE(pages, MAP_FAILED);
  }
  UnreadableFloats(const UnreadableFloats&) = delete;
  UnreadableFloats& operator=(const UnreadableFloats&) = delete;
  ~UnreadableFloats() { munmap(pages, bytes); }
  const float* data() const { return static_cast<const float*>(pages); }

 private:
  std::size_t bytes;
  void* pages;
};

// A scale of an input of two channels and `rows` rows of one pixel. The
// input, the result and the result's output copy take 8 bytes a row each;
// the constants are four floats.
CompileResult CompileScale(std::int32_t rows, const float* multipliers, bool multi_unit) {
  onnx_node scale = Node(SCALE, {ModelInput(0)});
  scale.weights = multipliers;
  scale.weights_number = 2;
  return Compile(Inputs({{2, rows, 1}}), {scale}, multi_unit);
}

TEST(Qb5590WindowEdge, ModelFittingByLessThanARowCompilesAndOneRowMoreIsRefusedUnread) {
  const float multipliers[2] = {2.0f, 3.0f};
  const UnreadableFloats unreadable(2);
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    // The most rows that compile; planning touches none of the tensors'
    // memory, so each try costs little.
    std::int32_t fits = 1, refused = SDRAM_SIZE / 8;
    while (refused - fits > 1) {
      const std::int32_t middle = fits + (refused - fits) / 2;
      (CompileScale(middle, multipliers, multi_unit).code == 0 ? fits : refused) = middle;
    }
    const CompileResult fitting = CompileScale(fits, multipliers, multi_unit);
    ASSERT_EQ(fitting.code, 0) << fitting.message;
    const WalkedImage image = WalkImage(fitting.words);
    EXPECT_TRUE(image.faults.empty()) << (image.faults.empty() ? "" : image.faults.front());
    // The result's output copy of every row lies last; what is left above
    // it is less than one more row would take.
    const WalkedFunction& result = image.units[0].headers.back();
    const std::uint64_t copy_end = result.last + 8ull * static_cast<std::uint64_t>(fits);
    EXPECT_LE(copy_end, SDRAM_SIZE);
    EXPECT_LT(SDRAM_SIZE - copy_end, 24u);

    const CompileResult one_more = CompileScale(fits + 1, unreadable.data(), multi_unit);
    EXPECT_EQ(one_more.code, 4);
    // The rule names the result that found no room.
    EXPECT_TRUE(one_more.message.starts_with("Model is too big (every result has a buffer"))
        << one_more.message;
    EXPECT_NE(one_more.message.find("2 channels, " + std::to_string(fits + 1) + " high, 1 wide"),
              std::string::npos)
        << one_more.message;
  }
}

// A constant added to the scale's result that runs past the window's end by
// the size of the headers before it: refused before the scale's multipliers
// are read.
TEST(Qb5590WindowEdge, ConstantsPastTheWindowAreRefusedBeforeEarlierConstantsAreRead) {
  // One row of two channels, 128 bytes short of the whole window.
  constexpr std::int32_t kWidth = SDRAM_SIZE / 8 - 16;
  const UnreadableFloats multipliers(2);
  const UnreadableFloats row(std::size_t{2} * kWidth);
  onnx_node scale = Node(SCALE, {ModelInput(0)});
  scale.weights = multipliers.data();
  scale.weights_number = 2;
  onnx_node add = Node(ADD, {0});
  add.weights = row.data();
  add.weights_number = 2 * kWidth;
  const CompileResult refused = Compile(Inputs({{2, 1, kWidth}}), {scale, add}, false);
  EXPECT_EQ(refused.code, 4);
  EXPECT_TRUE(refused.message.starts_with("Model is too big (the weights and other constants"))
      << refused.message;
}

}  // namespace
}  // namespace kova::qb5590_test
