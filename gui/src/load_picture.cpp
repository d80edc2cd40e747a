#include "load_picture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "input_format.h"

namespace kova::gui {
namespace {

constexpr std::size_t kCloudNetPlusFloats = 0x20000;

// The fixed tensor; a shorter file leaves the rest of the tensor 0.0, and
// bytes beyond the tensor are not read. Only a regular file is opened: a FIFO
// or a device of that name would block until someone writes to it, and the
// window with it.
std::vector<float> readCloudNetPlusTensor() {
  const std::filesystem::path path("cloud_net_plus.bin");
  std::error_code error;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open()) throw std::runtime_error("Cannot load cloud_net_plus.bin");
  std::vector<float> tensor(kCloudNetPlusFloats, 0.0f);
  file.read(reinterpret_cast<char*>(tensor.data()),
            static_cast<std::streamsize>(tensor.size() * sizeof(float)));
  return tensor;
}

}  // namespace

PictureRequest makePictureRequest(const std::string& path, const NnDescription& description,
                                  const KOVA_TENSOR_SHAPE& input, bool planar) {
  PictureRequest request{path,
                         input.height,
                         input.width,
                         description.format,
                         {},
                         {},
                         tensorDepth(input.depth, planar)};
  for (int colour = 0; colour < 3; ++colour) {
    request.divider[colour] = description.divider[colour];
    request.adder[colour] = description.adder[colour];
  }
  return request;
}

PictureTensor loadPicture(const PictureRequest& request, bool planar) {
  PictureTensor picture = pictureToTensor(request, planar);
  if (picture.image.isNull()) throw std::runtime_error("Cannot load picture: " + request.path);
  picture.image = picture.image.convertToFormat(QImage::Format_RGB32);
  if (request.path.find("cloud_net_plus") != std::string::npos)
    picture.tensor = readCloudNetPlusTensor();
  return picture;
}

}  // namespace kova::gui
