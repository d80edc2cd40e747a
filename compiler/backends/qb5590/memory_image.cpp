#include <cstring>

#include <kova/crc32.h>

#include "qb5590/loader.h"
#include "src/model_buffer.h"
#include "src/page_moving_copy.h"

namespace kova {

// Unit 0's image whole, then the headers of units 1 to 3, behind the CRC.
// Unit 0's window is emptied on the way: the image is the largest thing a
// compile holds.
void KOVA_QB5590_Loader::MakeMemoryImage(std::uint32_t** dst, std::uint32_t* dst_size) {
  std::size_t bytes = unit_headers[0]->total_length;
  for (std::uint32_t unit = 1; unit < Units(); ++unit) bytes += unit_headers[unit]->header_length;
  const std::size_t words = bytes / 4;
  std::unique_ptr<std::uint32_t[]> image = AllocateModelWords(words);
  auto* out = reinterpret_cast<std::uint8_t*>(image.get());
  const std::size_t first_length = unit_headers[0]->total_length;
  CopyReleasingPages(unit_headers[0], first_length, out);
  std::size_t end = first_length / 4 * 4;
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    std::memcpy(out + end, unit_headers[unit], unit_headers[unit]->header_length);
    end += unit_headers[unit]->header_length / 4 * 4;
  }
  image[0] = ModelCrc32(image.get(), words);
  *dst = image.release();
  *dst_size = static_cast<std::uint32_t>(words);
}

}  // namespace kova
