#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

namespace kova::gui {

// The largest picture the GUI decodes. Qt's readers believe a header's size:
// a few hundred bytes that claim 16384 x 16384 pixels took minutes and
// gigabytes. The GUI holds the decoded picture and its crop at 32 bits a
// pixel, so it takes a quarter of the image converter's 2^28 pixels.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;
inline constexpr int kMaxPictureSide = 65535;

bool isWithinPictureLimits(QSize size);

// A decoded picture, or why the file gave none.
struct DecodedPicture {
  QImage image;         // null when the file gave no picture
  std::string failure;  // why, when image is null
};

// Decodes a regular file with Qt's image readers (format from the content,
// else the file's suffix). A picture whose header declares more than the
// limits is refused before it is decoded, and one whose data ends before the
// picture does after.
DecodedPicture decodePicture(const std::string& path);

}  // namespace kova::gui
