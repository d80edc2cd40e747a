// Tensor sizes and layouts through the exported functions, on pictures of the
// target size so every value is a known pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "kova_image_converter.h"
#include "test_pictures.h"

namespace kova::image_converter::testing {
namespace {

// Board type 0 lays out one padded plane per channel, and 1 keeps each pixel's channels together.
constexpr std::uint32_t kPlanar = 0;
constexpr std::uint32_t kInterleaved = 1;
// Buffers start as NaN so that every float the converter leaves unwritten, including past the end,
// stays recognisable.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Planar is width rounded up to even, times height, times channels (5 x 2 RGB is 6 * 2 * 3 = 36).
// Interleaved takes four floats per RGB pixel and two per intensity pixel (5 x 2 gives 40 and 20).
// 65536 * 65536 is 2^32 and wraps to 0.
TEST(RequiredSizeTest, CountsFloatsOfEachLayout) {
  struct Case {
    std::uint32_t width, height, format, board_type, expected;
  };
  for (const Case& c : std::vector<Case>{
           {5, 2, KOVA_IMAGE_CONVERTER_FORMAT_RGB, kPlanar, 36},
           {5, 2, KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, kPlanar, 12},
           {5, 2, KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, kInterleaved, 20},
           {224, 224, KOVA_IMAGE_CONVERTER_FORMAT_RGB, kInterleaved, 200704},
           {5, 2, KOVA_IMAGE_CONVERTER_FORMAT_RGB, 2, 40},  // any other board: interleaved
           {4, 3, KOVA_IMAGE_CONVERTER_FORMAT_BGR, kPlanar, 36},
           // 32-bit arithmetic: (0xFFFFFFFF + 1) & ~1 wraps to 0.
           {0xFFFFFFFF, 2, KOVA_IMAGE_CONVERTER_FORMAT_RGB, kPlanar, 0},
           {65536, 65536, KOVA_IMAGE_CONVERTER_FORMAT_RGB, kInterleaved, 0},
       })
    EXPECT_EQ(KOVA_IMAGE_CONVERTER_RequiredSize(c.width, c.height, c.format, c.board_type),
              c.expected)
        << c.width << "x" << c.height << " format " << c.format << " board " << c.board_type;
}

// A 5x2 picture whose every channel value differs.
std::vector<Rgb> FiveByTwoPixels() {
  // With i up to 9 the channels end at red 190, green 88 and blue 133, so no value wraps in the
  // uint8 casts.
  std::vector<Rgb> pixels;
  for (int i = 0; i < 10; ++i)
    pixels.push_back(Rgb{static_cast<std::uint8_t>(10 + i * 20),
                         static_cast<std::uint8_t>(7 + i * 9),
                         static_cast<std::uint8_t>(250 - i * 13)});
  return pixels;
}

// Each test converts the same 5 x 2 BMP to a 5 x 2 target, so every float maps back to one known
// pixel divided by 255.
class TensorLayoutTest : public ::testing::Test {
 protected:
  int Convert(std::uint32_t format, std::uint32_t board_type) {
    return KOVA_IMAGE_CONVERTER_Convert(picture_.data(), tensor_.data(),
                                        static_cast<std::uint32_t>(picture_.size()), 5, 2, format,
                                        divider_, adder_, board_type);
  }

  const std::vector<Rgb> pixels_ = FiveByTwoPixels();
  const std::vector<std::uint8_t> picture_ = EncodeBmp(5, 2, pixels_);
  // 64 floats exceed the largest 5 x 2 layout (36), so trailing NaNs show whether anything was
  // written beyond RequiredSize.
  std::vector<float> tensor_ = std::vector<float>(64, kNaN);  // room to see overruns
  const float divider_[3] = {255.0f, 255.0f, 255.0f};
  const float adder_[3] = {0.0f, 0.0f, 0.0f};
};

// Planar rows are 6 floats (5 rounded up) and planes are 12, so pixel (x, y) of plane p sits at p
// * 12 + y * 6 + x. The sixth float of each row must be 0, and floats from 36 on must stay NaN.
TEST_F(TensorLayoutTest, PlanarRgbHasPaddedRowsAndWritesNothingPastTheTensor) {
  ASSERT_EQ(Convert(KOVA_IMAGE_CONVERTER_FORMAT_RGB, kPlanar), 0);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 5; ++x) {
        const Rgb& pixel = pixels_[y * 5 + x];
        const std::uint8_t value = plane == 0 ? pixel.red : plane == 1 ? pixel.green : pixel.blue;
        EXPECT_EQ(tensor_[plane * 12 + y * 6 + x], value / 255.0f) << plane << y << x;
      }
      EXPECT_EQ(tensor_[plane * 12 + y * 6 + 5], 0.0f) << "pad of plane " << plane << " row " << y;
    }
  for (std::size_t i = 36; i < tensor_.size(); ++i) EXPECT_TRUE(std::isnan(tensor_[i])) << i;
}

// Intensity is computed in double as green, red, then blue, then divided and cast to float, and
// must match bit for bit. Pixel 0 (10, 7, 250) gives 4.109 + 2.99 + 28.5 = 35.599, then divided by
// 255. Interleaved pad floats are not written, unlike the zeroed planar pads.
TEST_F(TensorLayoutTest, InterleavedIntensityIsTheDoubleFormulaAndLeavesPadsAlone) {
  ASSERT_EQ(Convert(KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, kInterleaved), 0);
  for (int i = 0; i < 10; ++i) {
    const Rgb& pixel = pixels_[i];
    const double intensity = (0.587 * pixel.green + 0.299 * pixel.red) + 0.114 * pixel.blue;
    EXPECT_EQ(tensor_[2 * i], static_cast<float>(intensity / 255.0 + 0.0)) << i;
    EXPECT_TRUE(std::isnan(tensor_[2 * i + 1])) << i;
  }
  for (std::size_t i = 20; i < tensor_.size(); ++i) EXPECT_TRUE(std::isnan(tensor_[i])) << i;
}

// One plane of 6 x 2: the pad floats 5 and 11 are zeroed, and nothing from 12 on is written.
TEST_F(TensorLayoutTest, PlanarIntensityHasOnePlane) {
  ASSERT_EQ(Convert(KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY, kPlanar), 0);
  EXPECT_EQ(tensor_[5], 0.0f);
  EXPECT_EQ(tensor_[11], 0.0f);
  for (std::size_t i = 12; i < tensor_.size(); ++i) EXPECT_TRUE(std::isnan(tensor_[i])) << i;
}

// Divider and adder follow the colour, not the slot: red 10 / 2 + 100 = 105, green 20 / 4 + 200 =
// 205, blue 40 / 8 + 300 = 305, whichever slot each lands in.
TEST(ColourOrderTest, EachFormatStoresItsSlotsWithPerColourDividerAndAdder) {
  const std::vector<std::uint8_t> picture = EncodeBmp(1, 1, {Rgb{10, 20, 40}});
  const float divider[3] = {2.0f, 4.0f, 8.0f};
  const float adder[3] = {100.0f, 200.0f, 300.0f};
  const float red = 105.0f, green = 205.0f, blue = 305.0f;
  struct Case {
    std::uint32_t format;
    float slots[3];
  };
  for (const Case& c : std::vector<Case>{{KOVA_IMAGE_CONVERTER_FORMAT_RGB, {red, green, blue}},
                                         {KOVA_IMAGE_CONVERTER_FORMAT_RBG, {red, blue, green}},
                                         {KOVA_IMAGE_CONVERTER_FORMAT_GRB, {green, red, blue}},
                                         {KOVA_IMAGE_CONVERTER_FORMAT_GBR, {green, blue, red}},
                                         {KOVA_IMAGE_CONVERTER_FORMAT_BRG, {blue, red, green}},
                                         {KOVA_IMAGE_CONVERTER_FORMAT_BGR, {blue, green, red}}}) {
    // A 1 x 1 planar tensor has planes of 2 floats (width rounded up to even), and an interleaved
    // one has 4 floats.
    std::vector<float> planar(6, kNaN);
    std::vector<float> interleaved(4, kNaN);
    ASSERT_EQ(KOVA_IMAGE_CONVERTER_Convert(picture.data(), planar.data(), picture.size(), 1, 1,
                                           c.format, divider, adder, kPlanar),
              0);
    ASSERT_EQ(KOVA_IMAGE_CONVERTER_Convert(picture.data(), interleaved.data(), picture.size(), 1, 1,
                                           c.format, divider, adder, kInterleaved),
              0);
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(planar[slot * 2], c.slots[slot]) << "format " << c.format << " slot " << slot;
      EXPECT_EQ(planar[slot * 2 + 1], 0.0f) << "format " << c.format << " pad " << slot;
      EXPECT_EQ(interleaved[slot], c.slots[slot]) << "format " << c.format << " slot " << slot;
    }
    EXPECT_TRUE(std::isnan(interleaved[3]));
  }
}

// BGR puts blue first, so pure red divided by 255 becomes 0, 0, 1.
TEST(ColourOrderTest, BgrOfPureRedIsZeroZeroOne) {
  const std::vector<std::uint8_t> picture = EncodeBmp(1, 1, {Rgb{255, 0, 0}});
  const float divider[3] = {255.0f, 255.0f, 255.0f};
  const float adder[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> tensor(4, kNaN);
  ASSERT_EQ(
      KOVA_IMAGE_CONVERTER_Convert(picture.data(), tensor.data(), picture.size(), 1, 1,
                                   KOVA_IMAGE_CONVERTER_FORMAT_BGR, divider, adder, kInterleaved),
      0);
  EXPECT_EQ(tensor[0], 0.0f);
  EXPECT_EQ(tensor[1], 0.0f);
  EXPECT_EQ(tensor[2], 1.0f);
}

// Each tuple differs from a valid call in one argument. Board type 2 is refused here even though
// RequiredSize counts it as interleaved.
TEST(ConvertArgumentsTest, RefusesBadArgumentsWithoutWriting) {
  const std::vector<std::uint8_t> picture = EncodeBmp(1, 1, {Rgb{1, 2, 3}});
  const float divider[3] = {1.0f, 1.0f, 1.0f};
  const float adder[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> tensor(8, kNaN);
  const auto size = static_cast<std::uint32_t>(picture.size());
  using Arguments = std::tuple<const void*, float*, std::uint32_t, std::uint32_t, std::uint32_t,
                               std::uint32_t, const float*, const float*, std::uint32_t>;
  for (const Arguments& a : std::vector<Arguments>{
           {nullptr, tensor.data(), size, 1, 1, 0, divider, adder, 1},
           {picture.data(), nullptr, size, 1, 1, 0, divider, adder, 1},
           {picture.data(), tensor.data(), 0, 1, 1, 0, divider, adder, 1},
           {picture.data(), tensor.data(), size, 0, 1, 0, divider, adder, 1},
           {picture.data(), tensor.data(), size, 1, 0, 0, divider, adder, 1},
           {picture.data(), tensor.data(), size, 1, 1, 0, nullptr, adder, 1},
           {picture.data(), tensor.data(), size, 1, 1, 0, divider, nullptr, 1},
           {picture.data(), tensor.data(), size, 1, 1, 7, divider, adder, 1},
           {picture.data(), tensor.data(), size, 1, 1, 0, divider, adder, 2},
           // Sizes whose RequiredSize wraps: writing them would overrun the
           // buffer the caller sized by RequiredSize.
           {picture.data(), tensor.data(), size, 65536, 65536, 0, divider, adder, 1},
           {picture.data(), tensor.data(), size, 0xFFFFFFFF, 2, 0, divider, adder, 0},
       }) {
    // std::apply spreads the nine tuple elements over the converter's parameters, and each refusal
    // must return -1 rather than throw.
    EXPECT_EQ(std::apply(KOVA_IMAGE_CONVERTER_Convert, a), -1);
  }
  // Checked after all cases, a buffer that is still all NaN proves that no refused call wrote even
  // part of a tensor.
  for (float value : tensor) EXPECT_TRUE(std::isnan(value));
}

}  // namespace
}  // namespace kova::image_converter::testing
