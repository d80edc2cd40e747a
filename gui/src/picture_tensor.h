#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <string>
#include <vector>

namespace kova::gui {

// What a picture must become: the model's input size, the description's value
// rules and the depth the board stores per pixel.
struct PictureRequest {
  std::string path;  // UTF-8
  std::uint32_t height;
  std::uint32_t width;
  std::uint32_t format;  // KOVA_IMAGE_CONVERTER_FORMAT
  double divider[3];     // per colour: red, green, blue
  double adder[3];
  std::uint32_t depth;  // values per pixel on the board (tensorDepth)
};

// The display image (the network-sized picture) and the input tensor.
struct PictureTensor {
  QImage image;
  std::vector<float> tensor;
};

// Decodes the picture, crops its centre to the input's aspect ratio, scales
// it to the input size and builds the tensor in the layout of the board family
// (planar for the QB3340 family, else interleaved). A file that gives no
// picture (decodePicture) is taken as a raw tensor (readRawTensor); when its
// size does not fit either, the refusal also says why it gave no picture.
// Returns a null image when no picture of the input size can be made.
PictureTensor pictureToTensor(const PictureRequest& request, bool planar);

// The part of an image that keeps the width:height ratio, centred.
QRect centreCrop(QSize image, std::uint32_t width, std::uint32_t height);

// Values an interleaved pixel takes: the format's values, then one pad value
// when the depth is 2 or 4.
std::uint32_t interleavedStride(const PictureRequest& request);

std::vector<float> imageToTensor(const QImage& image, const PictureRequest& request);
void appendPixel(const PictureRequest& request, QRgb colour, std::vector<float>& tensor);

// Planes of rows of even width; an odd width ends every row with 0.0.
std::vector<float> interleavedToPlanar(const std::vector<float>& interleaved, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t stride,
                                       std::uint32_t planes);

// Floats of the input tensor in the board family's layout: depth planes of
// rows of even width, or depth values per pixel.
std::uint64_t tensorSize(const PictureRequest& request, bool planar);

// The file as floats in the board family's layout: it must hold exactly
// tensorSize floats. Throws "Unable to open binary image file: " +
// path, or "Wrong binary image size" with the file's size and the size due.
std::vector<float> readRawTensor(const PictureRequest& request, bool planar);

// An image that shows a tensor in the family's layout: each value turned
// back into its colour. Throws "Wrong binary image size" when the tensor is
// too short for the format's values.
QImage tensorToImage(const PictureRequest& request, const std::vector<float>& tensor, bool planar);

}  // namespace kova::gui
