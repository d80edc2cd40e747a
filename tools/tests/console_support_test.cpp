/*
 * Tests the conversion and whole-file helpers in process. FailureText runs a call and returns the
 * what() of any std::exception it throws, or "no failure", so each check compares the exact text a
 * console user sees. The write checks need a writable scratch directory and the system's /dev/full
 * device.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "number_conversion.h"
#include "scratch_directory.h"
#include "whole_file.h"

namespace kova::console::testing {
namespace {

template <typename Call>
std::string FailureText(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no failure";
}

TEST(NumberConversionTest, ReadsLeadingNumbersLikeTheStandardConversions) {
  // Characters after the number are ignored, as with std::stoi.
  EXPECT_EQ(ToInt("12abc"), 12);
  EXPECT_EQ(ToInt("  -7"), -7);
  EXPECT_EQ(ToInt("+224"), 224);
  EXPECT_EQ(ToFloat("2.5xyz"), 2.5f);
  EXPECT_EQ(ToFloat(" -1e-3"), -1e-3f);
}

TEST(NumberConversionTest, FailuresCarryTheSystemsTexts) {
  EXPECT_EQ(FailureText([] { ToInt("abc"); }), "invalid stoi argument");
  EXPECT_EQ(FailureText([] { ToInt(""); }), "invalid stoi argument");
  // 99999999999 is above 2^31 - 1, the largest 32-bit int.
  EXPECT_EQ(FailureText([] { ToInt("99999999999"); }), "stoi argument out of range");
  EXPECT_EQ(FailureText([] { ToFloat("x1"); }), "invalid stof argument");
  // 1e99 is above the largest float, about 3.4e38.
  EXPECT_EQ(FailureText([] { ToFloat("1e99"); }), "stof argument out of range");
}

TEST(WholeFileTest, ReadsAFileWholeAndNamesWhatIsMissing) {
  ScratchDirectory directory;
  const std::string name = directory.File("data.bin");
  // The length keeps the embedded zero byte; all 4 bytes must come back.
  const std::string content("a\0b\xff", 4);
  std::ofstream(name, std::ios::binary) << content;
  const std::vector<char> read = readWholeFile(name);
  EXPECT_EQ(std::string(read.begin(), read.end()), content);

  const std::string missing = directory.File("missing.bin");
  EXPECT_EQ(FailureText([&] { readWholeFile(missing); }), "File " + missing + " is not found.");
  const std::string folder = directory.File("");
  // A folder fails the regular-file check and reads as missing.
  EXPECT_EQ(FailureText([&] { readWholeFile(folder); }), "File " + folder + " is not found.");
}

TEST(WholeFileTest, WritesAFileAndReportsWhatCannotBeWritten) {
  ScratchDirectory directory;
  const WriteFailureTexts texts{"cannot create", "cannot write"};
  const std::string name = directory.File("out.bin");
  WriteWholeFile(name, "xyz", 3, texts);
  EXPECT_EQ(std::filesystem::file_size(name), 3u);

  EXPECT_EQ(FailureText([&] { WriteWholeFile(directory.File("no/such/folder"), "x", 1, texts); }),
            "cannot create");
  // A full device takes the open but not the bytes; it is no file to remove.
  const std::vector<char> block(1 << 16, 'x');
  EXPECT_EQ(FailureText([&] { WriteWholeFile("/dev/full", block.data(), block.size(), texts); }),
            "cannot write");
  // The device stays: only regular files are removed after a failed write.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace kova::console::testing
