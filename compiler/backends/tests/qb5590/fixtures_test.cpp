// Compiled images checked against values worked out by hand from the
// format, and every fixture against the format's general rules.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crcmod_reference.h"
#include "fixtures.h"
#include "image_walker.h"

namespace kova::qb5590_test {
namespace {

constexpr std::uint32_t kFill = 0xCCCCCCCC;

// Byte of a unit-area offset in unit 0's part of the file.
std::size_t At(std::uint64_t area_offset) { return area_offset - 4160; }

// A plain bitwise CRC-32/BZIP2 of the words after the first.
std::uint32_t ModelCrcForTest(const std::vector<std::uint32_t>& words) {
  std::uint32_t crc = 0xFFFFFFFF;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
  for (std::size_t i = 4; i < words.size() * 4; ++i) {
    crc ^= std::uint32_t{bytes[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return ~crc;
}

CompileResult CompileFixture(const Fixture& fixture) {
  return Compile(fixture.info, fixture.nodes, fixture.multi_unit);
}

TEST(Qb5590Fixtures, AbsOfAFiveByThreeByThreeInputByHand) {
  const CompileResult result = CompileFixture(AbsFixture());
  ASSERT_EQ(result.code, 0) << result.message;
  const auto& w = result.words;
  // One input and one node; no constants.
  EXPECT_EQ(ReadU32(w, 4), 2u);                   // functions
  EXPECT_EQ(ReadU32(w, 8), 424u + 16 + 88 + 88);  // header_length 616
  EXPECT_EQ(ReadU32(w, 12), 616u);                // total_length
  EXPECT_EQ(w.size(), 616u / 4);
  EXPECT_EQ(ReadU32(w, 16), 0u);      // no overlay
  EXPECT_EQ(ReadU32(w, 20), 0u);      // single unit
  EXPECT_EQ(ReadU64(w, 424), 4600u);  // table
  EXPECT_EQ(ReadU64(w, 432), 4688u);
  // Tensors from 4160 + 616 = 4776: the input's 5 x 3 pixels of 4 floats
  // (240 bytes), then the abs output and its output copy.
  const std::size_t abs = At(4688);
  EXPECT_EQ(ReadU32(w, abs + 0), 1u);  // type abs
  EXPECT_EQ(ReadU32(w, abs + 4), 1u);
  EXPECT_EQ(ReadU32(w, abs + 8), 0u);  // reads the input
  EXPECT_EQ(ReadU32(w, abs + 12), 3u);
  EXPECT_EQ(ReadU32(w, abs + 16), 4u);
  EXPECT_EQ(ReadU32(w, abs + 28), 5u);  // substrate_width
  EXPECT_EQ(ReadU32(w, abs + 32), 3u);  // substrate_height
  for (std::size_t core = 0; core < 4; ++core) {
    EXPECT_EQ(ReadU32(w, abs + 48 + 4 * core), core == 0 ? 2u : 1u);
  }
  EXPECT_EQ(ReadU64(w, At(4600) + 64), 4776u);  // input data
  EXPECT_EQ(ReadU64(w, abs + 64), 5016u);       // abs data
  EXPECT_EQ(ReadU64(w, abs + 72), 5016u);
  EXPECT_EQ(ReadU64(w, abs + 80), 5256u);  // output copy
  EXPECT_EQ(ReadU64(w, At(4600) + 80), 0u);
  // Tables: the input written in place, the abs output as the only output.
  EXPECT_EQ(ReadU32(w, 24), 1u);
  EXPECT_EQ(ReadU32(w, 32), 5u);
  EXPECT_EQ(ReadU32(w, 36), 3u);
  EXPECT_EQ(ReadU32(w, 40), 3u);
  EXPECT_EQ(ReadU32(w, 44), kFill);
  EXPECT_EQ(ReadU64(w, 48), 4776u);
  EXPECT_EQ(ReadU32(w, 224), 1u);
  EXPECT_EQ(ReadU64(w, 248), 5256u);
  EXPECT_EQ(ReadU32(w, 56), kFill);  // unused input entry
  // 0xCC only where the format says: the two tables' reserved words, the
  // reserved word of each used entry, the 7 unused entries of each table.
  EXPECT_EQ(std::count(w.begin(), w.end(), kFill), 2 + 2 + 2 * 7 * 6);
}

TEST(Qb5590Fixtures, PaddedConvolutionByHand) {
  const CompileResult result = CompileFixture(ConvolutionFixture(false));
  ASSERT_EQ(result.code, 0) << result.message;
  const auto& w = result.words;
  // Headers 424 + 16 + 88 + 224 = 752 bytes; constants 144 weights and 4
  // biases, 592 bytes.
  EXPECT_EQ(ReadU32(w, 8), 752u);
  EXPECT_EQ(ReadU32(w, 12), 752u + 592);
  const std::size_t conv = At(4160 + 424 + 16 + 88);
  EXPECT_EQ(ReadU64(w, conv + 200), 4160u + 752);        // weights
  EXPECT_EQ(ReadU64(w, conv + 208), 4160u + 752 + 576);  // biases
  EXPECT_EQ(ReadU64(w, conv + 216), 0u);                 // no PReLU
  // Pads 1 on an 8 x 6 input: one pixel of margin on every side of the
  // input's 10-pixel rows, one more row for the kernel's reach.
  const std::size_t input = At(4160 + 424 + 16);
  EXPECT_EQ(ReadU32(w, input + 20), 1u);   // substrate_left
  EXPECT_EQ(ReadU32(w, input + 24), 1u);   // substrate_top
  EXPECT_EQ(ReadU32(w, input + 28), 10u);  // substrate_width
  EXPECT_EQ(ReadU32(w, input + 32), 8u);   // substrate_height
  // Tensors from 4160 + 1344 = 5504; the input's first valid pixel is one
  // row and one pixel in; the host writes it behind its 1280-byte buffer.
  EXPECT_EQ(ReadU64(w, input + 72), 5504u);
  EXPECT_EQ(ReadU64(w, input + 64), 5504u + (10 + 1) * 16);
  EXPECT_EQ(ReadU64(w, 48), 5504u + 1280);
  // Convolution output after the input's buffer and staging rows.
  EXPECT_EQ(ReadU64(w, conv + 72), 5504u + 1280 + 768);
  EXPECT_EQ(ReadU32(w, conv + 36), 6u);  // side_height
  EXPECT_EQ(ReadU32(w, conv + 44), 8u);  // side_width
  // Padding areas around the input, in floats from its data (row pitch 40).
  EXPECT_EQ(ReadU32(w, conv + 124), 40u);  // step
  EXPECT_EQ(ReadU32(w, conv + 128), 1u);   // left padding
  EXPECT_EQ(static_cast<std::int32_t>(ReadU32(w, conv + 132)), -44);
  EXPECT_EQ(ReadU32(w, conv + 136), 8u);  // left rows
  EXPECT_EQ(ReadU32(w, conv + 144), 1u);  // top padding
  EXPECT_EQ(static_cast<std::int32_t>(ReadU32(w, conv + 148)), -40);
  EXPECT_EQ(ReadU32(w, conv + 152), 1u);
  EXPECT_EQ(ReadU32(w, conv + 156), 32u);
  EXPECT_EQ(ReadU32(w, conv + 176), 1u);  // bottom padding
  EXPECT_EQ(ReadU32(w, conv + 180), 240u);
  EXPECT_EQ(static_cast<std::int32_t>(ReadU32(w, conv + 104)), -44);  // input_offset
}

TEST(Qb5590Fixtures, ConvolutionConstantBlockLayout) {
  const Fixture fixture = ConvolutionFixture(false);
  const CompileResult result = CompileFixture(fixture);
  ASSERT_EQ(result.code, 0) << result.message;
  const onnx_node& node = fixture.nodes[0];
  const std::size_t block = At(4160 + 752);
  // For each kernel row y, filter m (4, the last all zero), column x and
  // input channel k (4, the last zero): weight [m][k][y][x].
  for (int y = 0; y < 3; ++y) {
    for (int m = 0; m < 4; ++m) {
      for (int x = 0; x < 3; ++x) {
        for (int k = 0; k < 4; ++k) {
          const float expected =
              m < 3 && k < 3 ? node.weights[((m * 3 + k) * 3 + y) * 3 + x] : 0.0f;
          ASSERT_EQ(ReadFloat(result.words, block + 4 * (((y * 4 + m) * 3 + x) * 4 + k)), expected)
              << y << m << x << k;
        }
      }
    }
  }
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(ReadFloat(result.words, block + 576 + 4 * m), m < 3 ? node.bias[m] : 0.0f);
  }
}

TEST(Qb5590Fixtures, EveryFixtureKeepsTheFormatRules) {
  for (const Fixture& fixture : AllFixtures()) {
    const CompileResult result = CompileFixture(fixture);
    ASSERT_EQ(result.code, 0) << fixture.name << ": " << result.message;
    const WalkedImage image = WalkImage(result.words);
    EXPECT_TRUE(image.faults.empty()) << fixture.name << ": " << image.faults.front();
  }
}

TEST(Qb5590Fixtures, WalkerFindsBrokenImages) {
  const CompileResult result = CompileFixture(ConvolutionFixture(true));
  ASSERT_EQ(result.code, 0);
  struct Breakage {
    std::size_t byte;
    std::uint32_t value;
  } breakages[] = {
      {4, 3},                     // functions
      {424, 4608},                // first table entry
      {At(4600) + 72, 4160 + 8},  // input buffer inside the model
      {At(4600) + 28, 1},         // substrate_width narrower than the rows
      {At(4688) + 200, 4160},     // weights inside the headers
      {56, 0},                    // unused input entry
  };
  for (const Breakage& breakage : breakages) {
    std::vector<std::uint32_t> broken = result.words;
    std::memcpy(reinterpret_cast<char*>(broken.data()) + breakage.byte, &breakage.value, 4);
    broken[0] = 0;
    broken[0] = ModelCrcForTest(broken);
    EXPECT_FALSE(WalkImage(broken).faults.empty()) << breakage.byte;
  }
  std::vector<std::uint32_t> bad_crc = result.words;
  bad_crc[0] ^= 1;
  EXPECT_FALSE(WalkImage(bad_crc).faults.empty());
}

TEST(Qb5590Fixtures, CompilingTwiceGivesTheSameBytes) {
  for (const Fixture& fixture : AllFixtures()) {
    EXPECT_EQ(CompileFixture(fixture).words, CompileFixture(fixture).words) << fixture.name;
  }
}

// Host addresses differ between processes; the image must not.
TEST(Qb5590Fixtures, AnotherProcessCompilesTheSameBytes) {
  const std::vector<Fixture> fixtures = AllFixtures();
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    for (const Fixture& fixture : fixtures) {
      const CompileResult result = CompileFixture(fixture);
      const std::uint64_t size = result.words.size();
      if (write(pipe_ends[1], &size, sizeof size) != sizeof size) _exit(1);
      const auto bytes = static_cast<ssize_t>(size * 4);
      if (write(pipe_ends[1], result.words.data(), static_cast<std::size_t>(bytes)) != bytes)
        _exit(1);
    }
    _exit(0);
  }
  close(pipe_ends[1]);
  FILE* from_child = fdopen(pipe_ends[0], "rb");
  for (const Fixture& fixture : fixtures) {
    std::uint64_t size = 0;
    ASSERT_EQ(std::fread(&size, sizeof size, 1, from_child), 1u);
    std::vector<std::uint32_t> theirs(size);
    ASSERT_EQ(std::fread(theirs.data(), 4, size, from_child), size);
    EXPECT_EQ(theirs, CompileFixture(fixture).words) << fixture.name;
  }
  std::fclose(from_child);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

// The CRC of every image against Debian's crcmod (crc-32-bzip2), which
// nobody here wrote.
TEST(Qb5590Fixtures, CrcMatchesCrcmodOnEveryFixture) {
  std::vector<std::vector<std::uint32_t>> images;
  for (const Fixture& fixture : AllFixtures()) {
    CompileResult result = CompileFixture(fixture);
    ASSERT_EQ(result.code, 0) << fixture.name;
    images.push_back(std::move(result.words));
  }
  const std::vector<std::uint32_t> crcs =
      CrcmodOfImages(images, ::testing::TempDir(), "qb5590_fixture");
  ASSERT_EQ(crcs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(crcs[i], images[i][0]) << i;
}

}  // namespace
}  // namespace kova::qb5590_test
