#include <cstring>

#include <kova/crc32.h>

#include "qb5590/loader.h"
#include "src/model_buffer.h"

namespace kova {

// Unit 0's image whole, then the headers of units 1 to 3, behind the CRC.
void KOVA_QB5590_Loader::MakeMemoryImage(std::uint32_t** dst, std::uint32_t* dst_size) {
  std::size_t bytes = unit_headers[0]->total_length;
  for (std::uint32_t unit = 1; unit < Units(); ++unit) bytes += unit_headers[unit]->header_length;
  const std::size_t words = bytes / 4;
  std::unique_ptr<std::uint32_t[]> image = AllocateModelWords(words);
  auto* out = reinterpret_cast<std::uint8_t*>(image.get());
  std::memcpy(out, unit_headers[0], unit_headers[0]->total_length);
  std::size_t end = unit_headers[0]->total_length / 4 * 4;
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    std::memcpy(out + end, unit_headers[unit], unit_headers[unit]->header_length);
    end += unit_headers[unit]->header_length / 4 * 4;
  }
  image[0] = ModelCrc32(image.get(), words);
  *dst = image.release();
  *dst_size = static_cast<std::uint32_t>(words);
}

}  // namespace kova
