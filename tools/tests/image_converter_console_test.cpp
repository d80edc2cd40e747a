// kova_image_converter_console run as a process.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kova_image_converter.h"
#include "run_program.h"
#include "scratch_directory.h"
#include "test_pictures.h"

namespace kova::console::testing {
namespace {

using image_converter::testing::EncodeBmp;
using image_converter::testing::Rgb;

// Compared whole with the console's output, so it must match the console's usage text character
// for character.
const std::string kUsage =
    "Usage: SRC_FILE DST_FILE W H F DR DG DB AR AG AB BT\n\tSRC_FILE  - Source picture file name "
    "(bmp, gif, jpg, emf, png, tiff)\n\tDST_FILE  - Destination picture file name\n\tW         - "
    "Destination picture width\n\tH         - Destination picture height\n\tF         - "
    "Destination color format (rgb, rbg, grb, gbr, brg, bgr, intensity)\n\tDR        - Red value "
    "divider in expression dst = src / D + A (float value)\n\tDG        - Green value divider in "
    "expression dst = src / D + A (float value)\n\tDB        - Blue value divider in expression "
    "dst = src / D + A (float value)\n\tAR        - Red value adder in expression dst = src / D + "
    "A (float value)\n\tAG        - Green value adder in expression dst = src / D + A (float "
    "value)\n\tAB        - Blue value adder in expression dst = src / D + A (float value)\n\tBT   "
    "     - Board type (qb3340, qb5590)\n";

class ImageConverterConsoleTest : public ::testing::Test {
 protected:
  // A 40 by 30 BMP whose channels differ per pixel: pixel 40 gets red 280 mod 256 = 24, green 8,
  // blue 215.
  ImageConverterConsoleTest() {
    std::vector<Rgb> pixels;
    for (int i = 0; i < 40 * 30; ++i)
      pixels.push_back(Rgb{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 5),
                           static_cast<std::uint8_t>(255 - i % 256)});
    picture_ = EncodeBmp(40, 30, pixels);
    // Written before each test; picture_ keeps the same bytes for the in-process conversion.
    std::ofstream(source_, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture_.data()), picture_.size());
  }

  // SRC DST W H F DR DG DB AR AG AB BT, with the given width, format and board.
  std::vector<std::string> Arguments(const std::string& width, const std::string& format,
                                     const std::string& board) const {
    // Height is fixed at 10, dividers at 255, 127.5 and 2, adders at 0, -1 and 0.5, the values
    // WritesExactlyTheLibrarysTensor passes to the library.
    return {source_, destination_, width, "10", format, "255",
            "127.5", "2",          "0",   "-1", "0.5",  board};
  }

  ProgramResult Run(const std::vector<std::string>& arguments,
                    std::optional<rlim_t> file_size_limit = std::nullopt) const {
    return RunProgram(KOVA_IMAGE_CONVERTER_CONSOLE, arguments, file_size_limit);
  }

  void ExpectFailure(const std::vector<std::string>& arguments, const std::string& text) const {
    ExpectFailedRun(Run(arguments), text, destination_);
  }

  // directory_ comes first so source_ and destination_ can be built from it, and the constructor
  // body writes source_ after all three exist.
  ScratchDirectory directory_;
  const std::string source_ = directory_.File("picture.bmp");
  const std::string destination_ = directory_.File("tensor.bin");
  std::vector<std::uint8_t> picture_;
};

TEST_F(ImageConverterConsoleTest, WrongArgumentCountsAndKeysPrintTheUsage) {
  // Each case changes one thing in an otherwise valid command line, so only the usage check can
  // fail.
  std::vector<std::string> eleven = Arguments("12", "rgb", "qb5590");
  eleven.pop_back();
  ExpectFailure(eleven, kUsage);
  std::vector<std::string> thirteen = Arguments("12", "rgb", "qb5590");
  thirteen.push_back("extra");
  ExpectFailure(thirteen, kUsage);
  ExpectFailure({}, kUsage);
  // Mixed-case "Qb5590" and upper-case "RGB" are refused, though "QB5590" is accepted.
  ExpectFailure(Arguments("12", "rgb", "Qb5590"), kUsage);
  ExpectFailure(Arguments("12", "RGB", "qb5590"), kUsage);
}

TEST_F(ImageConverterConsoleTest, ConversionFailuresPrintTheirTexts) {
  // Width is the third argument, converted before any other number.
  ExpectFailure(Arguments("abc", "rgb", "qb5590"), "invalid stoi argument");
  ExpectFailure(Arguments("99999999999", "rgb", "qb5590"), "stoi argument out of range");
  std::vector<std::string> bad_divider = Arguments("12", "rgb", "qb5590");
  // Index 5 is DR, the first divider.
  bad_divider[5] = "x";
  ExpectFailure(bad_divider, "invalid stof argument");
  bad_divider[5] = "1e99";
  ExpectFailure(bad_divider, "stof argument out of range");
}

TEST_F(ImageConverterConsoleTest, FilesThatCannotBeUsedAreReported) {
  std::vector<std::string> missing = Arguments("12", "rgb", "qb5590");
  missing[0] = directory_.File("missing.png");
  ExpectFailure(missing, "File " + missing[0] + " is not found.");

  std::vector<std::string> unwritable = Arguments("12", "rgb", "qb5590");
  unwritable[1] = directory_.File("no/such/folder/tensor.bin");
  ExpectFailure(unwritable, "Fail to create destination image file");

  // A disk that fills up mid-write: the partial file is removed.
  const ProgramResult result = Run(Arguments("12", "rgb", "qb5590"), 100);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.error, "Fail to write destination image file\n");
  EXPECT_FALSE(std::filesystem::exists(destination_));
}

TEST_F(ImageConverterConsoleTest, LibraryRefusalsArePrinted) {
  // RequiredSize wraps to 0: no buffer, which the library refuses.
  ExpectFailure(
      {source_, destination_, "65536", "65536", "rgb", "1", "1", "1", "0", "0", "0", "qb5590"},
      "Image conversion error");
  // 2^31 floats do not fit the signed count.
  ExpectFailure(
      {source_, destination_, "32768", "16384", "rgb", "1", "1", "1", "0", "0", "0", "qb5590"},
      "vector too long");
  // The file is truncated first, so only the new text remains and decoding, not reading, fails.
  std::ofstream(source_, std::ios::binary | std::ios::trunc) << "not a picture";
  ExpectFailure(Arguments("12", "rgb", "qb5590"), "Error in Gdiplus::Bitmap::FromStream");
}

TEST_F(ImageConverterConsoleTest, WritesExactlyTheLibrarysTensor) {
  // The codes the console should pass for each key: rgb 0, bgr 5, intensity 6; qb3340 0, qb5590 1.
  struct Case {
    const char* width;
    const char* format;
    const char* board;
    std::uint32_t format_code, board_code;
  };
  // "12abc" is read as 12; both spellings of each board key are accepted.
  for (const Case& c : std::vector<Case>{{"12abc", "rgb", "QB5590", 0, 1},
                                         {"12", "intensity", "qb5590", 6, 1},
                                         {"13", "bgr", "qb3340", 5, 0},
                                         {"13", "intensity", "QB3340", 6, 0}}) {
    // Runs with the same fixed arguments as the in-process call below.
    const ProgramResult result = Run(Arguments(c.width, c.format, c.board));
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.output, "Successful conversion!\n");
    EXPECT_EQ(result.error, "");

    // The second character tells the width: "13" gives 13, while "12" and "12abc" give 12.
    const std::uint32_t width = c.width[1] == '3' ? 13 : 12;
    std::vector<float> expected(
        KOVA_IMAGE_CONVERTER_RequiredSize(width, 10, c.format_code, c.board_code), 0.0f);
    const float divider[3] = {255, 127.5, 2};
    const float adder[3] = {0, -1, 0.5};
    ASSERT_EQ(KOVA_IMAGE_CONVERTER_Convert(picture_.data(), expected.data(),
                                           static_cast<std::uint32_t>(picture_.size()), width, 10,
                                           c.format_code, divider, adder, c.board_code),
              0);
    const std::string written = ReadText(destination_);
    // Sizes first, so a length mismatch is reported before the contents are compared.
    ASSERT_EQ(written.size(), expected.size() * sizeof(float)) << c.format << " " << c.board;
    // A byte comparison, so every float must match bit for bit, signed zeros included.
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected.data()), written.size()))
        << c.format << " " << c.board;
  }
}

}  // namespace
}  // namespace kova::console::testing
