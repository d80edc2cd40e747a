// Pictures and targets beyond the imaging layer's limits fail cleanly, with
// the converter's one decoding failure text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "kova_image_converter.h"
#include "test_pictures.h"

namespace kova::image_converter::testing {
namespace {

const float kDivider[3] = {1.0f, 1.0f, 1.0f};
const float kAdder[3] = {0.0f, 0.0f, 0.0f};
constexpr const char* kDecodeFailure = "Error in Gdiplus::Bitmap::FromStream";

// Converts to a width x height intensity tensor of the interleaved layout.
std::vector<float> Convert(const std::vector<std::uint8_t>& picture, std::uint32_t width,
                           std::uint32_t height) {
  std::vector<float> tensor(2 * std::size_t{width} * height,
                            std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(KOVA_IMAGE_CONVERTER_Convert(
                picture.data(), tensor.data(), static_cast<std::uint32_t>(picture.size()), width,
                height, KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, kDivider, kAdder, 1),
            0);
  return tensor;
}

std::string FailureOf(const std::vector<std::uint8_t>& picture, std::uint32_t width,
                      std::uint32_t height) {
  try {
    Convert(picture, width, height);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "converted";
}

TEST(PictureLimitsTest, HeadersDeclaringTooLargeAPictureAreRefusedBeforeDecoding) {
  // Each header describes a picture that would otherwise decode (missing
  // data reads as black), taking gigabytes.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> picture;
  };
  const std::vector<Case> cases = {
      {"BMP side above 65535", EncodeBmp(65536, 1, {})},
      {"BMP above 2^28 pixels", EncodeBmp(16385, 16385, {})},
      {"TIFF side above 65535", EncodeGreyTiff(65536, 1, {0})},
      {"TIFF above 2^28 pixels", EncodeGreyTiff(16385, 16385, {0})},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.picture, 2, 2), kDecodeFailure) << c.what;
}

TEST(PictureLimitsTest, HeadersDeclaringMoreThanTheirDataCouldHoldAreRefused) {
  // 16384 x 16384 pixels, within the limits, over a few kilobytes of data:
  // decoding them took gigabytes and seconds, and most converted.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> picture;
  };
  const std::vector<Case> cases = {
      {"BMP without its rows", EncodeBmp(16384, 16384, {})},
      {"TIFF with a one-byte strip", EncodeGreyTiff(16384, 16384, {0})},
      {"baseline JPEG", ReadFixture("huge_jpeg_baseline.jpg")},
      {"progressive JPEG", ReadFixture("huge_jpeg_progressive.jpg")},
      {"PNG", ReadFixture("huge_png.png")},
      {"GIF", ReadFixture("huge_gif.gif")},
      {"LZW TIFF", ReadFixture("huge_tiff_lzw.tif")},
      {"PNG chunk longer than the file", ReadFixture("png_chunk_beyond_file.png")},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.picture, 2, 2), kDecodeFailure) << c.what;
}

TEST(PictureLimitsTest, FlatPicturesCompressedAlmostAsFarAsPossibleConvert) {
  // 2000 x 2000 white pixels in a few kilobytes: the bounds on what a file
  // could hold must not refuse them.
  for (const char* name :
       {"flat_2000.png", "flat_2000.gif", "flat_2000.jpg", "flat_2000_progressive.jpg"}) {
    const std::vector<float> tensor = Convert(ReadFixture(name), 3, 3);
    for (std::size_t pixel = 0; pixel < 9; ++pixel)
      EXPECT_NEAR(tensor[2 * pixel], 255.0f, 1.0f) << name << " pixel " << pixel;
  }
}

TEST(PictureLimitsTest, HandMadeHeadersOfAllowedSizesDecode) {
  // The same builders with small sizes, so the refusals above are about size.
  EXPECT_EQ(Convert(EncodeGreyTiff(2, 1, {0, 255}), 2, 1)[2],
            static_cast<float>((0.587 * 255 + 0.299 * 255) + 0.114 * 255));
  EXPECT_EQ(Convert(EncodeBmp(1, 1, {Rgb{0, 100, 0}}), 1, 1)[0], static_cast<float>(0.587 * 100));
}

TEST(PictureLimitsTest, TargetTooLargeToDrawThrowsInsteadOfWritingBlack) {
  const std::vector<std::uint8_t> picture = EncodeBmp(1, 1, {Rgb{9, 9, 9}});
  std::vector<float> tensor(8);
  EXPECT_THROW(
      {
        try {
          KOVA_IMAGE_CONVERTER_Convert(picture.data(), tensor.data(),
                                       static_cast<std::uint32_t>(picture.size()), 65536, 1,
                                       KOVA_IMAGE_CONVERTER_FORMAT_RGB, kDivider, kAdder, 1);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), kDecodeFailure);
          throw;
        }
      },
      std::runtime_error);
}

TEST(PictureLimitsTest, CropOfAThinPictureKeepsAtLeastOnePixel) {
  // A 1x3 picture for a 3x1 target: the crop height 1 / 3 truncates to 0.
  const std::vector<std::uint8_t> picture =
      EncodeBmp(1, 3, {Rgb{0, 0, 0}, Rgb{200, 200, 200}, Rgb{0, 0, 0}});
  const std::vector<float> tensor = Convert(picture, 3, 1);
  for (int x = 0; x < 3; ++x) EXPECT_NEAR(tensor[2 * x], 200.0f, 0.5f) << x;
}

}  // namespace
}  // namespace kova::image_converter::testing
