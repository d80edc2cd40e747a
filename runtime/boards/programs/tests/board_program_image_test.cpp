/*
 * Checks the board program images three ways. It checks the files the build wrote, each by its
 * file name, size and recognition. It checks that a program is found only by its exact,
 * case-sensitive file name. It takes a valid image of one program, alters it one way at a time,
 * and expects CheckBoardProgramImage to name the matching ImageRefusal and return no program.
 */
#include "kova/board_program_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kova::board_programs::BoardProgramHeader;
using kova::board_programs::CheckBoardProgramImage;
using kova::board_programs::FindBoardProgram;
using kova::board_programs::ImageRefusal;
using kova::board_programs::MakeBoardProgramImage;

// Reads the whole file as bytes; a missing file gives an empty vector, so the size assertion below
// fails instead of the test crashing.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The files the build writes for the runtime to embed: one per program,
// with the runtime's names and sizes, each recognised as its own program.
TEST(BoardProgramImages, BuildWritesEveryProgramUnderItsNameAndSize) {
  const std::pair<const char*, std::size_t> expected[] = {
      {"blink_tza.abs", 8372}, {"VXU_0.binary", 45125},          {"VXU_1.binary", 213945},
      {"blink_tzb.abs", 3757}, {"kova_cluster_arm.axf", 311856}, {"kova_cluster_tz.abs", 158658},
  };
  for (const auto& [name, size] : expected) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> image =
        ReadFile(std::string(KOVA_BOARD_PROGRAMS_DIR) + "/" + name);
    // ASSERT_EQ returns from the whole test, so the files after a wrong one are not checked.
    ASSERT_EQ(image.size(), size);
    const auto check = CheckBoardProgramImage(image.data(), image.size());
    ASSERT_EQ(check.refusal, ImageRefusal::kNone);
    // The image must be recognised as the very table record that its file name finds, not merely
    // as some valid program.
    EXPECT_EQ(check.program, FindBoardProgram(name));
  }
}

TEST(BoardProgramImages, NamesAreCaseSensitive) {
  EXPECT_NE(FindBoardProgram("VXU_0.binary"), nullptr);
  EXPECT_EQ(FindBoardProgram("vxu_0.binary"), nullptr);
  // Lookup compares the whole name, so a path in front of the file name finds nothing.
  EXPECT_EQ(FindBoardProgram("build/VXU_0.binary"), nullptr);
}

// Every way an upload can differ from a program, each refused for its reason.
TEST(BoardProgramImages, RefusesEveryAlteredImage) {
  const auto& cluster = *FindBoardProgram("kova_cluster_arm.axf");
  const std::vector<std::uint8_t> good = MakeBoardProgramImage(cluster);
  // Builds a copy of the valid image with one header field changed; memcpy in and out avoids
  // reading the byte vector through a struct pointer, and the size and payload stay as they were.
  const auto with_header = [&](auto change) {
    std::vector<std::uint8_t> image = good;
    BoardProgramHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    change(header);
    std::memcpy(image.data(), &header, sizeof header);
    return image;
  };
  std::vector<std::uint8_t> flipped = good;
  // Size and header are untouched, so only the content check can refuse this copy.
  flipped[flipped.size() / 2] ^= 0x01;
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  // Another program's header on this payload.
  std::vector<std::uint8_t> swapped = good;
  const std::vector<std::uint8_t> vector_core =
      MakeBoardProgramImage(*FindBoardProgram("kova_cluster_tz.abs"));
  // The two programs' images differ in size, so the borrowed header's size disagrees with the byte
  // count, and the case below expects kSizeMismatch rather than a content mismatch.
  std::memcpy(swapped.data(), vector_core.data(), sizeof(BoardProgramHeader));

  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    std::size_t bytes;
    ImageRefusal refusal;
  } cases[] = {
      {"shorter than a header", good, sizeof(BoardProgramHeader) - 1, ImageRefusal::kTooShort},
      {"one byte short", good, good.size() - 1, ImageRefusal::kSizeMismatch},
      {"one byte more", longer, longer.size(), ImageRefusal::kSizeMismatch},
      {"payload byte changed", flipped, flipped.size(), ImageRefusal::kCrcMismatch},
      {"another program's header", swapped, swapped.size(), ImageRefusal::kSizeMismatch},
      {"not an image", with_header([](auto& h) { h.magic = 0x464C457F; }), good.size(),
       ImageRefusal::kBadMagic},
      {"other family", with_header([](auto& h) { h.family = 1; }), good.size(),
       ImageRefusal::kUnknownProgram},
      {"other kind", with_header([](auto& h) { h.kind = 4; }), good.size(),
       ImageRefusal::kUnknownProgram},
      {"other core", with_header([](auto& h) { h.target_core = 0; }), good.size(),
       ImageRefusal::kUnknownProgram},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = CheckBoardProgramImage(c.image.data(), c.bytes);
    EXPECT_EQ(check.refusal, c.refusal);
    // No refusal may still hand back a program.
    EXPECT_EQ(check.program, nullptr);
  }
  // Null data counts as too short even with a full byte count.
  EXPECT_EQ(CheckBoardProgramImage(nullptr, good.size()).refusal, ImageRefusal::kTooShort);
  // The untouched image is recognised as the same record that FindBoardProgram returned, compared
  // by address.
  EXPECT_EQ(CheckBoardProgramImage(good.data(), good.size()).program, &cluster);
}

}  // namespace
