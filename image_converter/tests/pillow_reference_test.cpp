// Decoding, cropping and scaling checked against Pillow: the fixtures and
// Pillow's results come from make_picture_fixtures.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kova_image_converter.h"
#include "test_pictures.h"

namespace kova::image_converter::testing {
namespace {

// Board type 1 selects the interleaved layout, where each RGB pixel takes four floats and the
// fourth is padding.
constexpr std::uint32_t kPillowInterleaved = 1;

// The picture's RGB values at width x height, read back from an interleaved
// tensor with divider 1 and adder 0.
std::vector<float> ConvertToRgb(const std::vector<std::uint8_t>& picture, std::uint32_t width,
                                std::uint32_t height) {
  // Divider 1 and adder 0 leave each colour at its 0–255 value, so the floats compare directly
  // with Pillow's bytes.
  const float divider[3] = {1.0f, 1.0f, 1.0f};
  const float adder[3] = {0.0f, 0.0f, 0.0f};
  // Sized by RequiredSize, so W x H gives W * H * 4 floats (224 x 224 gives 200704).
  std::vector<float> tensor(KOVA_IMAGE_CONVERTER_RequiredSize(
      width, height, KOVA_IMAGE_CONVERTER_FORMAT_RGB, kPillowInterleaved));
  // A nonzero return means the converter refused the arguments. It becomes an exception whose text
  // differs from the decoder's, so the failure test below can tell a refusal from a decoding
  // failure.
  if (KOVA_IMAGE_CONVERTER_Convert(
          picture.data(), tensor.data(), static_cast<std::uint32_t>(picture.size()), width, height,
          KOVA_IMAGE_CONVERTER_FORMAT_RGB, divider, adder, kPillowInterleaved) != 0)
    throw std::runtime_error("conversion refused");
  std::vector<float> rgb;
  // Copies the three colour floats of each four-float pixel and drops the pad, giving W * H * 3
  // values.
  for (std::size_t pixel = 0; pixel < tensor.size() / 4; ++pixel)
    rgb.insert(rgb.end(), &tensor[pixel * 4], &tensor[pixel * 4 + 3]);
  return rgb;
}

// Mean and largest absolute difference over the compared values.
struct Difference {
  double mean = 0;
  double maximum = 0;
};

// A size mismatch is recorded as a failure, but the comparison still runs over the shorter length,
// so the report also shows how far the values agree.
Difference Compare(const std::vector<float>& actual, const std::vector<std::uint8_t>& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  Difference difference;
  const std::size_t count = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < count; ++i) {
    const double delta = std::abs(actual[i] - expected[i]);
    difference.mean += delta;
    difference.maximum = std::max(difference.maximum, delta);
  }
  // With nothing compared, the mean stays 0 instead of dividing by zero.
  if (count != 0) difference.mean /= static_cast<double>(count);
  return difference;
}

// Both orientations go to a square target, so the centre crop cuts the long side in each case. A
// mean of 0.1 allows only rare rounding differences, while the maximum of 10 tolerates a few
// larger ones.
TEST(PillowScalingTest, CentreCropAndBicubicScaleMatchPillow) {
  for (const char* name : {"landscape_640x480", "portrait_480x640"}) {
    const Difference difference =
        Compare(ConvertToRgb(ReadFixture(std::string(name) + ".png"), 224, 224),
                ReadFixture(std::string(name) + ".rgb"));
    EXPECT_LE(difference.mean, 0.1) << name;
    EXPECT_LE(difference.maximum, 10.0) << name;
  }
}

// A maximum of 0 holds only if a picture already at the target size reaches the tensor with its
// values untouched.
TEST(PillowScalingTest, PictureOfTheTargetSizeIsReadWithoutResampling) {
  const Difference difference = Compare(ConvertToRgb(ReadFixture("noise_224x224.png"), 224, 224),
                                        ReadFixture("noise_224x224.rgb"));
  EXPECT_EQ(difference.maximum, 0.0);
}

// Lossless formats must match Pillow exactly (tolerance 0), and only the JPEG decoders may differ
// by up to 3 per value.
TEST(PillowDecodingTest, EveryFormatDecodesAsPillowDecodesIt) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    double tolerance;  // decoders of lossy formats may round differently
  };
  for (const Case& c : std::vector<Case>{
           {"bmp24.bmp", 61, 47, 0},
           {"bmp8.bmp", 61, 47, 0},
           {"bmp1.bmp", 61, 47, 0},
           {"gif.gif", 61, 47, 0},
           {"gif_animated.gif", 61, 47, 0},
           {"jpeg_baseline.jpg", 61, 47, 3},
           {"jpeg_progressive.jpg", 61, 47, 3},
           {"png_rgb.png", 61, 47, 0},
           {"png_rgba.png", 61, 47, 0},
           {"png_palette.png", 61, 47, 0},
           {"png_rgb16.png", 23, 17, 0},
           {"tiff_raw.tif", 61, 47, 0},
           {"tiff_lzw.tif", 61, 47, 0},
       }) {
    const Difference difference = Compare(ConvertToRgb(ReadFixture(c.name), c.width, c.height),
                                          ReadFixture(std::string(c.name) + ".rgb"));
    EXPECT_LE(difference.maximum, c.tolerance) << c.name;
  }
}

TEST(PillowDecodingTest, ThirtyTwoBitBmpHasAlphaOnlyWithAnAlphaMask) {
  // Every third pixel's fourth byte is 0: without bit masks Pillow reads the
  // file as RGB, so scaling keeps those pixels; with an alpha mask they are
  // transparent and scaling leaves their colours out.
  for (const char* name : {"bmp32_no_masks.bmp", "bmp32_v5_alpha.bmp"}) {
    const Difference difference =
        Compare(ConvertToRgb(ReadFixture(name), 30, 20), ReadFixture(std::string(name) + ".rgb"));
    EXPECT_LE(difference.mean, 1.0) << name;
    EXPECT_LE(difference.maximum, 12.0) << name;
  }
}

// Each bad file must fail with the converter's decoding-failure text. Afterwards a known PNG must
// still convert exactly, so a failed decode must leave nothing that changes the next conversion.
TEST(PillowDecodingTest, UndecodableBytesThrowAndTheNextPictureStillConverts) {
  for (const char* name : {"random.bin", "oversized_huffman.jpg", "undefined_huffman_table.jpg",
                           "bmp_rle8.bmp",
                           // Data that ends early; the BMP is cut to 328 bytes.
                           "cut_bmp24.bmp", "cut_bmp8.bmp", "cut_gif.gif", "cut_jpeg_baseline.jpg",
                           "cut_jpeg_progressive.jpg", "cut_png_rgb.png", "cut_tiff_raw.tif",
                           "cut_tiff_lzw.tif", "jpeg_without_scan.jpg"}) {
    try {
      ConvertToRgb(ReadFixture(name), 8, 8);
      ADD_FAILURE() << name << " decoded";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Error in Gdiplus::Bitmap::FromStream") << name;
    }
    const Difference difference =
        Compare(ConvertToRgb(ReadFixture("png_rgb.png"), 61, 47), ReadFixture("png_rgb.png.rgb"));
    EXPECT_EQ(difference.maximum, 0.0) << "after " << name;
  }
}

}  // namespace
}  // namespace kova::image_converter::testing
