// Moving what a compiler built into the image: every byte arrives, and only
// pages wholly copied are given back.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "qb3340/block_floats.h"
#include "src/page_moving_copy.h"

namespace kova::qb3340_test {
namespace {

constexpr std::size_t kPage = 4096;

std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 131 % 251 + 1); }

TEST(MovingIntoImage, CopyReleasingPagesCopiesEveryByteAndKeepsPagesSharedWithOthers) {
  struct Case {
    std::size_t offset, length;
  };
  // Whole pages; a start and an end inside pages over more than two 4 MiB
  // steps; two bytes across a page boundary; one page's length off its
  // boundary.
  const Case cases[] = {
      {0, 3 * kPage}, {5, (std::size_t{9} << 20) + 123}, {kPage - 1, 2}, {100, kPage}};
  const std::size_t mapping_bytes = (std::size_t{10} << 20) + 2 * kPage;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length);
    void* mapping =
        mmap(nullptr, mapping_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* source = static_cast<std::uint8_t*>(mapping);
    for (std::size_t i = 0; i < mapping_bytes; ++i) source[i] = Pattern(i);
    std::vector<std::uint8_t> copy(c.length);

    CopyReleasingPages(source + c.offset, c.length, copy.data());

    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.length; ++i) wrong += copy[i] != Pattern(c.offset + i);
    EXPECT_EQ(wrong, 0u);
    // The bytes just outside the copied ones share its first and last page.
    if (c.offset > 0) {
      EXPECT_EQ(source[c.offset - 1], Pattern(c.offset - 1));
    }
    EXPECT_EQ(source[c.offset + c.length], Pattern(c.offset + c.length));
    const std::size_t first_whole_page = (c.offset + kPage - 1) / kPage * kPage;
    if (first_whole_page + kPage <= c.offset + c.length) {
      EXPECT_EQ(source[first_whole_page], 0);
    }
    munmap(mapping, mapping_bytes);
  }
}

TEST(MovingIntoImage, BlockFloatsStartAsZerosAndMoveWhole) {
  // Heap-held and with pages of their own.
  for (const std::size_t count :
       {std::size_t{10}, std::size_t{64} << 10, (std::size_t{3} << 16) + 7}) {
    SCOPED_TRACE(count);
    qb3340::BlockFloats floats = qb3340::AllocateBlockFloats(count);
    ASSERT_NE(floats, nullptr);
    std::size_t non_zero = 0;
    for (std::size_t i = 0; i < count; ++i) non_zero += floats[i] != 0.0f;
    EXPECT_EQ(non_zero, 0u);
    for (std::size_t i = 0; i < count; ++i) floats[i] = static_cast<float>(i + 1);

    std::vector<float> image(count + 1, -1.0f);
    qb3340::MoveBlockFloats(floats, image.data());

    EXPECT_EQ(floats, nullptr);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) wrong += image[i] != static_cast<float>(i + 1);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(image[count], -1.0f);
  }
}

}  // namespace
}  // namespace kova::qb3340_test
