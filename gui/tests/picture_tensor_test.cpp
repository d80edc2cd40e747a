// Pictures to input tensors, against tensors numpy computed from pictures
// Pillow drew (make_picture_fixtures.py), and against the image converter
// library on flat colours.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode_picture.h"
#include "description_files.h"
#include "error_text.h"
#include "input_format.h"
#include "kova_image_converter.h"
#include "load_picture.h"
#include "picture_tensor.h"

namespace kova::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kFixtures = KOVA_GUI_PICTURE_FIXTURES;

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

std::vector<float> floatsOf(const std::string& path) {
  const std::vector<char> bytes = fileBytes(path);
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

std::string bytesOf(const std::vector<float>& floats) {
  return std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float));
}

PictureRequest request(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::uint32_t format, double divider, double adder, std::uint32_t depth) {
  return PictureRequest{
      path, height, width, format, {divider, divider, divider}, {adder, adder, adder}, depth};
}

TEST(PictureTensor, PillowPicturesGiveNumpysTensors) {
  std::ifstream listing(kFixtures + "/cases.txt");
  int cases = 0;
  for (std::string line; std::getline(listing, line); ++cases) {
    std::istringstream fields(line);
    std::string picture, expected;
    std::uint32_t width, height, format, depth;
    double divider, adder;
    int planar;
    fields >> picture >> width >> height >> format >> divider >> adder >> depth >> planar >>
        expected;
    const PictureTensor result = pictureToTensor(
        request(kFixtures + "/" + picture, width, height, format, divider, adder, depth), planar);
    EXPECT_EQ(result.image.size(), QSize(static_cast<int>(width), static_cast<int>(height)))
        << line;
    EXPECT_EQ(result.tensor, floatsOf(kFixtures + "/" + expected)) << line;
  }
  EXPECT_EQ(cases, 9);
}

TEST(PictureTensor, CentreCropKeepsTheInputsAspectRatio) {
  struct Case {
    QSize picture;
    std::uint32_t width, height;
    QRect crop;
  };
  for (const Case& c : std::vector<Case>{{{640, 480}, 224, 224, {80, 0, 480, 480}},
                                         {{480, 640}, 224, 224, {0, 80, 480, 480}},
                                         {{300, 900}, 224, 224, {0, 300, 300, 300}},
                                         {{101, 50}, 2, 1, {0, 0, 100, 50}},
                                         {{640, 480}, 640, 480, {0, 0, 640, 480}}})
    EXPECT_EQ(centreCrop(c.picture, c.width, c.height), c.crop) << c.picture.width();
}

// On a flat colour both scalings agree, so the values must too: bit for bit,
// but for the pad values the library leaves alone and intensity, which the
// library divides once after weighting and this conversion divides first.
TEST(PictureTensor, FlatColourEqualsTheImageConverterLibrary) {
  const std::string path = kFixtures + "/uniform_37x23.png";
  const std::vector<char> bytes = fileBytes(path);
  const float divider[3] = {255.0f, 255.0f, 255.0f};
  const float adder[3] = {0.0f, 0.0f, 0.0f};
  constexpr std::uint32_t kWidth = 7, kHeight = 5;
  for (std::uint32_t format = 0; format <= KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY; ++format)
    for (const bool planar : {false, true}) {
      const std::uint32_t board = planar ? 0 : 1;
      std::vector<float> library(KOVA_IMAGE_CONVERTER_RequiredSize(kWidth, kHeight, format, board),
                                 -1.0f);
      ASSERT_EQ(KOVA_IMAGE_CONVERTER_Convert(bytes.data(), library.data(),
                                             static_cast<std::uint32_t>(bytes.size()), kWidth,
                                             kHeight, format, divider, adder, board),
                0);
      const PictureTensor gui =
          pictureToTensor(request(path, kWidth, kHeight, format, 255.0, 0.0,
                                  tensorDepth(valuesPerPixel(format), planar)),
                          planar);
      ASSERT_EQ(gui.tensor.size(), library.size()) << format << planar;
      for (std::size_t i = 0; i < library.size(); ++i) {
        if (library[i] == -1.0f) {  // a pad value the library does not write
          EXPECT_EQ(gui.tensor[i], 0.0f);
        } else if (format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY) {
          EXPECT_LE(std::fabs(gui.tensor[i] - library[i]),
                    std::nextafter(library[i], 2.0f) - library[i])
              << i;
        } else {
          EXPECT_EQ(gui.tensor[i], library[i])
              << "format " << format << " planar " << planar << " index " << i;
        }
      }
    }
}

// Board types 1 and 3 take QB3340 planes; every other type, the simulator
// and numbers that are no board type included, takes QB5590 pixels.
TEST(PictureTensor, OnlyTheQB3340TypesArePlanar) {
  for (std::uint32_t boardType = 0; boardType <= 8; ++boardType) {
    EXPECT_EQ(isPlanarFamily(boardType), boardType == 1 || boardType == 3) << boardType;
  }
}

TEST(PictureTensor, UndecodableFilesAreRawTensorsOfTheExactSize) {
  ScratchFolder folder;
  // 3 x 2 pixels, rgb with a pad: 24 floats.
  std::vector<float> interleaved(24);
  for (std::size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = i / 32.0f;
  const std::string raw = folder.write("raw.png", bytesOf(interleaved));
  const PictureTensor read = pictureToTensor(request(raw, 3, 2, 0, 255.0, 0.0, 4), false);
  EXPECT_EQ(read.tensor, interleaved);
  // Pixel (1, 0) holds 4/32, 5/32, 6/32: times 255, truncated.
  EXPECT_EQ(read.image.pixel(1, 0), qRgb(31, 39, 47));

  // The planar family reads planes of rows of even width: 3 x 4 x 2 floats
  // for 3 x 2 pixels of depth 3, not 3 x 3 x 2.
  const PictureTensor planar = pictureToTensor(request(raw, 3, 2, 0, 255.0, 0.0, 3), true);
  EXPECT_EQ(planar.tensor, interleaved);
  // Pixel (1, 0) takes element 1 of each plane of 8: 1/32, 9/32, 17/32.
  EXPECT_EQ(planar.image.pixel(1, 0), qRgb(7, 71, 135));
  const std::string short_raw = folder.write("short.png", bytesOf(std::vector<float>(18)));
  EXPECT_THAT(
      errorOf([&] { pictureToTensor(request(short_raw, 3, 2, 0, 255.0, 0.0, 3), true); }),
      StartsWith("Wrong binary image size (72 bytes; a raw tensor of this input has 96); the "
                 "picture could not be decoded: "));

  const std::string text = folder.write("note.jpg", "not a picture at all\n");
  EXPECT_EQ(errorOf([&] { pictureToTensor(request(text, 3, 2, 0, 255.0, 0.0, 4), false); }),
            "Wrong binary image size (21 bytes; a raw tensor of this input has 96); the "
            "picture could not be decoded: Unsupported image format");
  const std::string missing = folder.path() + "/missing.png";
  EXPECT_EQ(errorOf([&] { pictureToTensor(request(missing, 3, 2, 0, 255.0, 0.0, 4), false); }),
            "Unable to open binary image file: " + missing);
  EXPECT_EQ(
      errorOf([&] { pictureToTensor(request(folder.path(), 3, 2, 0, 255.0, 0.0, 4), false); }),
      "Unable to open binary image file: " + folder.path());
}

// Qt's readers take a picture whose data ends early without a word, but for
// PNG: the GUI refuses them all, and says why, unless the file happens to be
// a raw tensor of the input's size.
TEST(PictureTensor, PicturesWhoseDataEndsEarlyAreRefused) {
  struct Case {
    const char* stem;
    const char* suffix;
    const char* reason;
  };
  for (const Case& c : std::vector<Case>{
           {"noise_64x48", ".png", "Unable to read image data"},
           {"noise_64x48", ".gif", "its GIF data ends before the picture does"},
           {"noise_64x48", ".bmp", "its BMP data ends before the picture does"},
           {"noise_64x48_palette", ".bmp", "its BMP data ends before the picture does"},
           {"noise_64x48", ".jpg", "its JPEG data ends before the picture does"}}) {
    const std::string whole = kFixtures + "/" + c.stem + c.suffix;
    EXPECT_EQ(pictureToTensor(request(whole, 8, 6, 0, 1.0, 0.0, 4), false).image.size(),
              QSize(8, 6))
        << whole;
    const std::string cut = kFixtures + "/" + c.stem + "_cut" + c.suffix;
    const std::string error =
        errorOf([&] { pictureToTensor(request(cut, 8, 6, 0, 1.0, 0.0, 4), false); });
    EXPECT_THAT(error, StartsWith("Wrong binary image size (")) << cut;
    EXPECT_THAT(error, HasSubstr("; the picture could not be decoded: " + std::string(c.reason)));
  }
}

// A header may claim any size: those beyond the limits are refused before a
// pixel is decoded (the two below took minutes and gigabytes to decode).
TEST(PictureTensor, PicturesBeyondTheLimitsAreRefusedBeforeDecoding) {
  struct Case {
    const char* file;
    const char* declared;
  };
  for (const Case& c :
       std::vector<Case>{{"header_16384x16384.jpg", "a JPEG picture of 16384 x 16384"},
                         {"header_65535x4096.gif", "a GIF picture of 65535 x 4096"}})
    EXPECT_THAT(errorOf([&] {
                  pictureToTensor(request(kFixtures + "/" + c.file, 224, 224, 0, 1.0, 0.0, 4),
                                  false);
                }),
                HasSubstr("the picture could not be decoded: its header declares " +
                          std::string(c.declared) +
                          " pixels, more than the 67108864 (and 65535 a side) the GUI decodes"));

  EXPECT_TRUE(isWithinPictureLimits({8192, 8192}));
  EXPECT_TRUE(isWithinPictureLimits({65535, 1024}));
  EXPECT_FALSE(isWithinPictureLimits({8192, 8193}));
  EXPECT_FALSE(isWithinPictureLimits({65536, 1}));
  EXPECT_FALSE(isWithinPictureLimits({1, 65536}));
}

TEST(PictureTensor, TensorColoursAreClampedBeforeConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // rgb, two pixels with a pad; divider 255, adder 0.
  const std::vector<float> tensor = {-5.0f, 300.0f / 255, nan, 0.0f, inf, -inf, 0.5f, 0.0f};
  const QImage image = tensorToImage(request("", 2, 1, 0, 255.0, 0.0, 4), tensor, false);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 127));
  // Intensity gives grey; a tensor shorter than the format needs is refused.
  const QImage grey =
      tensorToImage(request("", 2, 1, 6, 1.0, 0.0, 2), {9.0f, 0.0f, 300.0f, 0.0f}, false);
  EXPECT_EQ(grey.pixel(0, 0), qRgb(9, 9, 9));
  EXPECT_EQ(grey.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(errorOf([&] { tensorToImage(request("", 2, 1, 0, 1.0, 0.0, 4), tensor, true); }),
            "(no error)");
  EXPECT_EQ(errorOf([&] {
              tensorToImage(request("", 2, 1, 0, 1.0, 0.0, 1), {1.0f, 2.0f}, false);
            }),
            "Wrong binary image size");
}

TEST(LoadPicture, RequestsRoundTheDepthForInterleavedPixels) {
  NnDescription description{};
  description.format = KOVA_IMAGE_CONVERTER_FORMAT_BGR;
  description.divider[1] = 2.0;
  description.adder[2] = 3.0;
  const KOVA_TENSOR_SHAPE colour{7, 5, 3}, grey{7, 5, 1};
  EXPECT_EQ(makePictureRequest("p", description, colour, false).depth, 4u);
  EXPECT_EQ(makePictureRequest("p", description, grey, false).depth, 2u);
  EXPECT_EQ(makePictureRequest("p", description, colour, true).depth, 3u);
  const PictureRequest made = makePictureRequest("p", description, colour, true);
  EXPECT_EQ(made.width, 7u);
  EXPECT_EQ(made.height, 5u);
  EXPECT_EQ(made.format, KOVA_IMAGE_CONVERTER_FORMAT_BGR);
  EXPECT_EQ(made.divider[1], 2.0);
  EXPECT_EQ(made.adder[2], 3.0);
}

TEST(LoadPicture, GivesAnRgbImageOrSaysWhichPictureFailed) {
  const PictureTensor picture =
      loadPicture(request(kFixtures + "/blocks_4x3.png", 4, 3, 0, 1.0, 0.0, 4), false);
  EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
  EXPECT_EQ(picture.tensor.size(), 48u);
  const std::string path = kFixtures + "/blocks_4x3.png";
  EXPECT_EQ(errorOf([&] { loadPicture(request(path, 0, 3, 0, 1.0, 0.0, 4), false); }),
            "Cannot load picture: " + path);
}

// Run Auto loads pictures on its worker thread: loading needs nothing of the
// GUI thread and gives what the GUI thread would get.
TEST(LoadPicture, WorksOnAWorkerThread) {
  const PictureRequest wide = request(kFixtures + "/wide_640x480.png", 224, 224, 0, 1.0, 0.0, 4);
  PictureTensor onWorker;
  std::thread worker([&] { onWorker = loadPicture(wide, false); });
  worker.join();
  const PictureTensor here = loadPicture(wide, false);
  EXPECT_EQ(onWorker.image, here.image);
  EXPECT_EQ(onWorker.tensor, here.tensor);
}

TEST(LoadPicture, CloudNetPlusPicturesRunWithTheFixedTensor) {
  ScratchFolder folder;
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
  const std::vector<char> png = fileBytes(kFixtures + "/blocks_4x3.png");
  const std::string picture =
      folder.write("my_cloud_net_plus_1.png", std::string(png.begin(), png.end()));
  const PictureRequest cloud = request(picture, 4, 3, 0, 1.0, 0.0, 4);
  EXPECT_EQ(errorOf([&] { loadPicture(cloud, false); }), "Cannot load cloud_net_plus.bin");

  folder.write("cloud_net_plus.bin", bytesOf({1.5f, -2.0f, 3.25f}));
  const PictureTensor loaded = loadPicture(cloud, false);
  EXPECT_EQ(loaded.image.size(), QSize(4, 3));  // shown from the picture
  ASSERT_EQ(loaded.tensor.size(), 131072u);
  EXPECT_EQ(loaded.tensor[0], 1.5f);
  EXPECT_EQ(loaded.tensor[2], 3.25f);
  for (std::size_t i = 3; i < loaded.tensor.size(); ++i)
    ASSERT_EQ(loaded.tensor[i], 0.0f) << i;  // a short file leaves zeros
}

// A FIFO of that name would hold the window until someone writes to it: it is
// refused like a missing file, at once.
TEST(LoadPicture, CloudNetPlusFifoIsRefusedWithoutWaiting) {
  ScratchFolder folder;
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
  const std::vector<char> png = fileBytes(kFixtures + "/blocks_4x3.png");
  const std::string picture =
      folder.write("cloud_net_plus.png", std::string(png.begin(), png.end()));
  const std::string fifo = folder.path() + "/cloud_net_plus.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  auto refusal = std::async(std::launch::async, [&] {
    return errorOf([&] { loadPicture(request(picture, 4, 3, 0, 1.0, 0.0, 4), false); });
  });
  if (refusal.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "loading the picture waits on the FIFO";
    std::ofstream writer(fifo);  // the other end, so the stuck reader goes on
  }
  EXPECT_EQ(refusal.get(), "Cannot load cloud_net_plus.bin");
}

}  // namespace
}  // namespace kova::gui::testing
