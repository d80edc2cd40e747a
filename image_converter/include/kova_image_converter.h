#pragma once

// Exported interface of the image converter library: turns a picture held in
// memory into the input tensor of a compiled network. The library keeps the
// last converted picture as process-wide state, so calls must not overlap.

#include <cstdint>

#ifndef KOVA_API
#define KOVA_API extern "C" __attribute__((visibility("default")))
#endif

// The order in which a pixel's values are stored.
enum KOVA_IMAGE_CONVERTER_FORMAT : std::uint32_t {
  KOVA_IMAGE_CONVERTER_FORMAT_RGB = 0,
  KOVA_IMAGE_CONVERTER_FORMAT_RBG = 1,
  KOVA_IMAGE_CONVERTER_FORMAT_GRB = 2,
  KOVA_IMAGE_CONVERTER_FORMAT_GBR = 3,
  KOVA_IMAGE_CONVERTER_FORMAT_BRG = 4,
  KOVA_IMAGE_CONVERTER_FORMAT_BGR = 5,
  KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY = 6,
};

// The key word of each format, as the console program's arguments and the
// GUI's network descriptions spell it.
struct KOVA_IMAGE_CONVERTER_FORMAT_NAME {
  const char* name;
  KOVA_IMAGE_CONVERTER_FORMAT format;
};
inline constexpr KOVA_IMAGE_CONVERTER_FORMAT_NAME KOVA_IMAGE_CONVERTER_FORMAT_NAMES[] = {
    {"rgb", KOVA_IMAGE_CONVERTER_FORMAT_RGB},
    {"rbg", KOVA_IMAGE_CONVERTER_FORMAT_RBG},
    {"grb", KOVA_IMAGE_CONVERTER_FORMAT_GRB},
    {"gbr", KOVA_IMAGE_CONVERTER_FORMAT_GBR},
    {"brg", KOVA_IMAGE_CONVERTER_FORMAT_BRG},
    {"bgr", KOVA_IMAGE_CONVERTER_FORMAT_BGR},
    {"intensity", KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY},
};

// Number of floats of the input tensor for a width x height picture. board_type
// is a KOVA_TARGET_BOARD_TYPE: 0 the planar layout (rows of even width, one
// plane per value), any other value the interleaved layout (each pixel's values
// and one pad value). Computed in 32-bit unsigned arithmetic, so it wraps for
// sizes that do not fit.
KOVA_API std::uint32_t KOVA_IMAGE_CONVERTER_RequiredSize(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t format,
                                                         std::uint32_t board_type);

// Decodes the picture in src (BMP, GIF, JPEG, PNG or TIFF), crops its centre to
// the width:height ratio, scales it to width x height and writes each value as
// value / divider[colour] + adder[colour] (colours 0 red, 1 green, 2 blue;
// intensity uses index 0) into dst, which must hold RequiredSize floats.
// Returns 0 when written, -1 for a bad argument or a tensor whose size does not
// fit 32 bits. A picture that cannot be decoded or scaled throws
// std::runtime_error("Error in Gdiplus::Bitmap::FromStream").
KOVA_API int KOVA_IMAGE_CONVERTER_Convert(const void* src, float* dst, std::uint32_t src_size,
                                          std::uint32_t width, std::uint32_t height,
                                          std::uint32_t format, const float* divider,
                                          const float* adder, std::uint32_t board_type);
