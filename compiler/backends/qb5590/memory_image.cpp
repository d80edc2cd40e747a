/*
 * Assembles the final image from unit 0's model up to its total_length, followed by only the
 * header part of each other unit. It then stamps a CRC over the whole image into its first word
 * and releases the buffer to the caller.
 */
#include <cstring>

#include <kova/crc32.h>

#include "qb5590/loader.h"
#include "qb5590/unit_models.h"
#include "src/model_buffer.h"
#include "src/page_moving_copy.h"

namespace kova {
namespace qb5590 {

// Unit 0's window is emptied on the way: the image is the largest thing a
// compile holds.
void MakeMemoryImage(UnitModels& units, std::uint32_t** dst, std::uint32_t* dst_size) {
  ddr::ModelHeader* const* headers = units.headers;
  std::size_t bytes = headers[0]->total_length;
  // The other units add only header_length bytes, since PlanTensorMemory points their buffers into
  // unit 0's area.
  for (std::uint32_t unit = 1; unit < units.count(); ++unit) bytes += headers[unit]->header_length;
  const std::size_t words = bytes / 4;
  std::unique_ptr<std::uint32_t[]> image = AllocateModelWords(words);
  auto* out = reinterpret_cast<std::uint8_t*>(image.get());
  const std::size_t first_length = headers[0]->total_length;
  // Unit 0's window is released page by page while it is copied.
  CopyReleasingPages(headers[0], first_length, out);
  std::size_t end = first_length / 4 * 4;
  for (std::uint32_t unit = 1; unit < units.count(); ++unit) {
    std::memcpy(out + end, headers[unit], headers[unit]->header_length);
    end += headers[unit]->header_length / 4 * 4;
  }
  // The CRC is written last, after every unit's bytes are in place, and it overwrites word 0 of
  // the image.
  image[0] = ModelCrc32(image.get(), words);
  *dst = image.release();
  *dst_size = static_cast<std::uint32_t>(words);
}

}  // namespace qb5590

void KOVA_QB5590_Loader::MakeMemoryImage(std::uint32_t** dst, std::uint32_t* dst_size) {
  qb5590::MakeMemoryImage(*units, dst, dst_size);
}

}  // namespace kova
