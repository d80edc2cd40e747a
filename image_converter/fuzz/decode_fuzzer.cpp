// libFuzzer target: any bytes through decoding, cropping, scaling and tensor
// writing. A picture that cannot be decoded must end in the converter's one
// failure, never a crash or a sanitizer report.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "picture_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small odd width reaches the planar pad; a 4:3 target makes every
  // picture shape crop one way or the other.
  constexpr std::uint32_t kWidth = 7;
  constexpr std::uint32_t kHeight = 5;
  const float divider[3] = {255.0f, 255.0f, 255.0f};
  const float adder[3] = {0.0f, 0.0f, 0.0f};
  std::vector<float> tensor(8 * kHeight * 3);
  const std::uint32_t board_type = size % 2;
  const std::uint32_t format = board_type == 0 ? 0 : 6;
  try {
    kova::image_converter::ConvertPicture(data, size, kWidth, kHeight,
                                          {format, divider, adder, board_type}, tensor.data());
  } catch (const std::runtime_error&) {
  }
  return 0;
}
