// The board programs the runtime carries, and finding them by file name.

#include "kova/boards/embedded_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "kova/board_program_image.h"

namespace {

using kova::EmbeddedImage;

// Reads a whole file as bytes. A missing file yields an empty vector, which then fails the size
// check.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A record with no bytes, for tests where only the build path matters.
EmbeddedImage At(std::string_view build_path) { return {nullptr, 0, build_path}; }

TEST(EmbeddedImages, MatchesTheBaseNameOfTheBuildPathExactly) {
  // The rows require the name to equal the whole last component of the build path, compared
  // case-sensitively. A trailing separator leaves an empty component, so nothing matches that
  // path.
  const struct {
    const char* name;
    const char* build_path;
    bool matches;
  } cases[] = {
      {"VXU_0.binary", "programs/qb3340/VXU_0.binary", true},
      {"VXU_0.binary", "programs\\qb3340\\VXU_0.binary", true},
      {"vxu_0.binary", "programs/qb3340/VXU_0.binary", false},  // case-sensitive
      {"VXU_0.binary", "VXU_0.binary", true},                   // no separator: the whole path
      {"VXU_0.binary", "VXU_0.binary.old", false},
      {"VXU_0.binary", "old_VXU_0.binary", false},
      {"qb3340/VXU_0.binary", "programs/qb3340/VXU_0.binary", false},
      // A backslash wins over a later slash.
      {"VXU_0.binary", "programs\\qb3340/VXU_0.binary", false},
      {"qb3340/VXU_0.binary", "programs\\qb3340/VXU_0.binary", true},
      {"VXU_0.binary", "programs/VXU_0.binary/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.build_path);
    EXPECT_EQ(kova::MatchesImageName(c.name, At(c.build_path)), c.matches);
  }
}

TEST(EmbeddedImages, FindKeepsEveryMatchInTableOrder) {
  const std::uint8_t first[1] = {}, second[2] = {};
  // The middle record has no data and a different name. Both blink records match despite their
  // different separators.
  const EmbeddedImage table[] = {{first, 1, "a/blink_tzb.abs"},
                                 {nullptr, 0, "a/VXU_0.binary"},
                                 {second, 2, "b\\blink_tzb.abs"}};
  const auto found = kova::FindEmbeddedImages(table, "blink_tzb.abs");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].data, first);
  EXPECT_EQ(found[1].data, second);
  // A name that matches nothing gives an empty result, not an error.
  EXPECT_TRUE(kova::FindEmbeddedImages(table, "blink_tza.abs").empty());
}

// Each family's table holds its three programs: the bytes the build wrote,
// under build paths that end in the programs' file names.
TEST(EmbeddedImages, EachFamilyCarriesItsProgramsAsBuilt) {
  // Each family's table is paired with the file names and byte sizes it should hold, in table
  // order.
  const struct {
    kova::EmbeddedImageTable table;
    std::vector<std::pair<std::string, std::uint64_t>> programs;
  } families[] = {
      {kova::QB3340EmbeddedImages(),
       {{"blink_tza.abs", 8372}, {"VXU_0.binary", 45125}, {"VXU_1.binary", 213945}}},
      {kova::QB5590EmbeddedImages(),
       {{"blink_tzb.abs", 3757},
        {"kova_cluster_arm.axf", 311856},
        {"kova_cluster_tz.abs", 158658}}},
  };
  for (const auto& family : families) {
    // Equal counts plus a check at each index mean the table holds exactly these programs, in this
    // order.
    ASSERT_EQ(family.table.size(), family.programs.size());
    for (std::size_t k = 0; k < family.programs.size(); ++k) {
      const auto& [name, size] = family.programs[k];
      SCOPED_TRACE(name);
      const EmbeddedImage& record = family.table[k];
      EXPECT_TRUE(record.build_path.ends_with("/" + name));
      EXPECT_TRUE(kova::MatchesImageName(name, record));
      ASSERT_EQ(record.size, size);
      // The embedded bytes must equal the file the build wrote into KOVA_BOARD_PROGRAMS_DIR, byte
      // for byte.
      const auto written = ReadFile(std::string(KOVA_BOARD_PROGRAMS_DIR) + "/" + name);
      ASSERT_EQ(written.size(), size);
      EXPECT_EQ(std::memcmp(record.data, written.data(), size), 0);
      // The image check must identify the same program that lookup by file name finds.
      const auto check = kova::board_programs::CheckBoardProgramImage(record.data, record.size);
      EXPECT_EQ(check.program, kova::board_programs::FindBoardProgram(name));
    }
  }
}

TEST(EmbeddedImages, GetEmbeddedImageLooksInTheQB3340Table) {
  const kova::EmbeddedImageData vxu = kova::GetEmbeddedImage("VXU_1.binary");
  EXPECT_EQ(vxu.size, 213945u);
  // Index 2 is VXU_1.binary, following the QB3340 order in the family table above.
  EXPECT_EQ(vxu.data, kova::QB3340EmbeddedImages()[2].data);
  // A QB5590 program name, a case variant and the empty name all miss the QB3340 table, and each
  // throws runtime_error with the same text.
  for (const char* absent : {"blink_tzb.abs", "vxu_1.binary", ""}) {
    SCOPED_TRACE(absent);
    try {
      kova::GetEmbeddedImage(absent);
      ADD_FAILURE() << "found";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Unable to open file");
    }
  }
}

}  // namespace
