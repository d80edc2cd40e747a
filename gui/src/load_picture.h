#pragma once

#include <cstdint>
#include <string>

#include "kova.h"
#include "nn_description.h"
#include "picture_tensor.h"

namespace kova::gui {

// The request for one picture: the model's first input shape, the
// description's value rules and the board family's depth per pixel.
PictureRequest makePictureRequest(const std::string& path, const NnDescription& description,
                                  const KOVA_TENSOR_SHAPE& input, bool planar);

// The display image (32-bit RGB) and the input tensor of one picture. Pictures
// whose path contains "cloud_net_plus" are shown from the picture but run with
// the fixed tensor of "cloud_net_plus.bin" in the working directory. Touches
// no widget and no window state, so it may run on the worker thread; the
// window shows the result on its own thread. Throws std::runtime_error.
PictureTensor loadPicture(const PictureRequest& request, bool planar);

}  // namespace kova::gui
