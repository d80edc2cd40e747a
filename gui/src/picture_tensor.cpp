/*
 * Turns a picture file into a board's input tensor and back into a displayable image.
 * pictureToTensor decodes the file, crops it with centreCrop, scales it, and passes each pixel
 * through appendPixel to build an interleaved tensor, which interleavedToPlanar reorders for
 * planar boards. A file that does not decode is read whole by readRawTensor and shown through
 * tensorToImage, which undoes appendPixel's divider and adder. interleavedStride and tensorSize
 * give the value counts that both directions agree on.
 */
#include "picture_tensor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "decode_picture.h"
#include "input_format.h"
#include "kova_tensor_layout.h"

namespace kova::gui {
namespace {

using tensor_layout::InterleavedIndex;
using tensor_layout::PlanarIndex;

// Depths 2 and 4 carry one pad value after the format's values in each interleaved pixel;
// appendPixel writes it as 0.0 and interleavedStride counts it.
bool hasPad(std::uint32_t depth) { return depth == 2 || depth == 4; }

// A colour value from a tensor value; out-of-range and NaN values become the
// nearest colour (NaN black) before the conversion to int, which would
// otherwise be undefined.
int channelOf(float value, double divider, double adder) {
  const double channel = static_cast<float>((value - adder) * divider);
  // The value is turned back into a colour as (value - adder) * divider, the inverse of
  // appendPixel. The comparison is negated so that NaN, which fails every comparison, also takes
  // the 0 branch.
  if (!(channel > 0.0)) return 0;
  return static_cast<int>(std::min(channel, 255.0));
}

// The raw-tensor reader's refusal of a file whose size does not fit.
class WrongBinaryImageSize : public std::runtime_error {
 public:
  explicit WrongBinaryImageSize(const std::string& detail)
      : std::runtime_error("Wrong binary image size" + detail) {}
};

// A file that gives no picture must be a raw tensor of the input's size; when
// it is not one either, the refusal also says why it gave no picture.
std::vector<float> readRawTensorOfUndecodedFile(const PictureRequest& request, bool planar,
                                                const std::string& whyNoPicture) {
  // Only a size refusal gets the decoding reason added; the open error from readRawTensor passes
  // through unchanged.
  try {
    return readRawTensor(request, planar);
  } catch (const WrongBinaryImageSize& error) {
    throw std::runtime_error(std::string(error.what()) +
                             "; the picture could not be decoded: " + whyNoPicture);
  }
}

}  // namespace

QRect centreCrop(QSize image, std::uint32_t width, std::uint32_t height) {
  // Example: a 640x480 image for a 224x224 input has an aspect of 1.33, above the ratio of 1, so
  // the width is cut to 480 and the left edge is (640 - 480) >> 1 = 80, giving QRect(80, 0, 480,
  // 480). A taller image keeps its width and loses height instead.
  const double aspect = static_cast<double>(image.width()) / image.height();
  const double ratio = static_cast<double>(width) / height;
  int cropWidth = image.width();
  int cropHeight = image.height();
  if (aspect > ratio)
    cropWidth = static_cast<int>(cropHeight * ratio);
  else
    cropHeight = static_cast<int>(cropWidth / ratio);
  // The leftover is never negative, since the crop never exceeds the image. Halving it with a
  // shift rounds down, so an odd leftover pixel falls on the right or bottom side.
  const int left = static_cast<int>(static_cast<unsigned>(image.width() - cropWidth) >> 1);
  const int top = static_cast<int>(static_cast<unsigned>(image.height() - cropHeight) >> 1);
  return QRect(left, top, cropWidth, cropHeight);
}

std::uint32_t interleavedStride(const PictureRequest& request) {
  return valuesPerPixel(request.format) + (hasPad(request.depth) ? 1 : 0);
}

void appendPixel(const PictureRequest& request, QRgb colour, std::vector<float>& tensor) {
  // Each channel is scaled as colour / divider + adder, using that colour's own divider and adder,
  // so values[0..2] are red, green and blue.
  const double values[3] = {qRed(colour) / request.divider[0] + request.adder[0],
                            qGreen(colour) / request.divider[1] + request.adder[1],
                            qBlue(colour) / request.divider[2] + request.adder[2]};
  if (request.format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY) {
    // Intensity keeps one luma value, weighted 0.299 red, 0.587 green and 0.114 blue. Other
    // formats push their colours in the order SlotColours lists; a format with no slot colours
    // pushes only the pad.
    tensor.push_back(static_cast<float>(values[1] * 0.587 + values[0] * 0.299 + values[2] * 0.114));
  } else if (const auto slotColours = tensor_layout::SlotColours(request.format)) {
    for (const int colour : *slotColours) tensor.push_back(static_cast<float>(values[colour]));
  }
  if (hasPad(request.depth)) tensor.push_back(0.0f);
}

std::vector<float> imageToTensor(const QImage& image, const PictureRequest& request) {
  // Converting to RGB32 lets each scan line be read as an array of QRgb, whatever format the
  // picture was decoded in.
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  std::vector<float> tensor;
  tensor.reserve(static_cast<std::size_t>(interleavedStride(request)) * pixels.width() *
                 pixels.height());
  for (int y = 0; y < pixels.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) appendPixel(request, row[x], tensor);
  }
  return tensor;
}

std::vector<float> interleavedToPlanar(const std::vector<float>& interleaved, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t stride,
                                       std::uint32_t planes) {
  // The input must hold at least width x height pixels of stride values each, and planes cannot
  // exceed stride. Only the first planes values of each pixel are copied, so pad values are
  // dropped.
  if (planes > stride || interleaved.size() < tensor_layout::InterleavedSize(width, height, stride))
    throw std::runtime_error("Wrong binary image size");
  // The output starts as zeros, so any slot that no pixel writes keeps 0.0.
  std::vector<float> planar(tensor_layout::PlanarSize(width, height, planes), 0.0f);
  for (std::uint32_t c = 0; c < planes; ++c)
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        planar[PlanarIndex(x, y, c, width, height)] =
            interleaved[InterleavedIndex(x, y, c, width, stride)];
  return planar;
}

std::uint64_t tensorSize(const PictureRequest& request, bool planar) {
  return planar ? tensor_layout::PlanarSize(request.width, request.height, request.depth)
                : tensor_layout::InterleavedSize(request.width, request.height, request.depth);
}

std::vector<float> readRawTensor(const PictureRequest& request, bool planar) {
  std::error_code error;
  const std::filesystem::path path(request.path);
  std::ifstream file;
  // A path that is not a regular file, or whose check fails, leaves the stream closed and gives
  // the open error rather than a size error.
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open())
    throw std::runtime_error("Unable to open binary image file: " + request.path);
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) throw WrongBinaryImageSize("");
  // The file must hold exactly tensorSize floats of sizeof(float) bytes each; a shorter or longer
  // file is refused with both sizes in the text.
  const std::uint64_t expected = tensorSize(request, planar) * sizeof(float);
  if (bytes != expected)
    throw WrongBinaryImageSize(" (" + std::to_string(bytes) +
                               " bytes; a raw tensor of this input has " +
                               std::to_string(expected) + ")");
  std::vector<float> tensor(bytes / sizeof(float));
  if (!file.read(reinterpret_cast<char*>(tensor.data()), static_cast<std::streamsize>(bytes)))
    throw WrongBinaryImageSize("");
  return tensor;
}

QImage tensorToImage(const PictureRequest& request, const std::vector<float>& tensor, bool planar) {
  const std::uint32_t values = valuesPerPixel(request.format);
  const std::uint32_t stride = interleavedStride(request);
  // A planar tensor needs only the format's value planes, while an interleaved one needs full
  // strides that include the pad, so the length check depends on the layout.
  const std::uint64_t needed =
      planar ? tensor_layout::PlanarSize(request.width, request.height, values)
             : tensor_layout::InterleavedSize(request.width, request.height, stride);
  if (tensor.size() < needed) throw std::runtime_error("Wrong binary image size");
  const auto slotColours = tensor_layout::SlotColours(request.format);
  const auto indexOf = [&](std::uint32_t x, std::uint32_t y, std::uint32_t slot) {
    return planar ? PlanarIndex(x, y, slot, request.width, request.height)
                  : InterleavedIndex(x, y, slot, request.width, stride);
  };

  QImage image(static_cast<int>(request.width), static_cast<int>(request.height),
               QImage::Format_RGB32);
  // A failed image allocation gives a null image, which stops the loop before any scan line is
  // written; the null image is returned as it is.
  for (std::uint32_t y = 0; y < request.height && !image.isNull(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::uint32_t x = 0; x < request.width; ++x) {
      float colourValue[3] = {0.0f, 0.0f, 0.0f};
      for (std::uint32_t slot = 0; slot < values; ++slot) {
        const float value = tensor[indexOf(x, y, slot)];
        // With slot colours, each slot sets the colour it names. Without them, every slot fills
        // all three colours, so a single intensity value shows as grey.
        if (slotColours)
          colourValue[(*slotColours)[slot]] = value;
        else
          std::fill(std::begin(colourValue), std::end(colourValue), value);
      }
      int channels[3];
      for (int c = 0; c < 3; ++c)
        channels[c] = channelOf(colourValue[c], request.divider[c], request.adder[c]);
      row[x] = qRgb(channels[0], channels[1], channels[2]);
    }
  }
  return image;
}

PictureTensor pictureToTensor(const PictureRequest& request, bool planar) {
  PictureTensor result;
  // A zero-sized input yields a null image and an empty tensor without touching the file.
  if (request.width == 0 || request.height == 0) return result;
  const DecodedPicture decoded = decodePicture(request.path);
  // decodePicture reports that it found no picture by returning a null image, with its reason in
  // failure.
  if (decoded.image.isNull()) {
    result.tensor = readRawTensorOfUndecodedFile(request, planar, decoded.failure);
    result.image = tensorToImage(request, result.tensor, planar);
    return result;
  }
  // Scaling ignores the aspect ratio because the crop already matches it; the fast transformation
  // scales without smoothing.
  result.image = decoded.image.copy(centreCrop(decoded.image.size(), request.width, request.height))
                     .scaled(static_cast<int>(request.width), static_cast<int>(request.height),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // When scaling gives a null image, the result comes back with an empty tensor.
  if (result.image.isNull()) return result;
  result.tensor = imageToTensor(result.image, request);
  // The tensor is always built interleaved first; planar boards get it reordered with the pad
  // values left out.
  if (planar)
    result.tensor = interleavedToPlanar(result.tensor, request.width, request.height,
                                        interleavedStride(request), valuesPerPixel(request.format));
  return result;
}

}  // namespace kova::gui
