// The QB3340 family's board programs from the runtime's embedded table.

#include <stdexcept>

#include "kova/boards/embedded_images.h"
#include "qb3340_programs.h"

namespace kova {

QB3340Program FindQB3340Program(const char* name) noexcept {
  try {
    const EmbeddedImageData image = GetEmbeddedImage(name);
    return {image.data, image.size};
  } catch (const std::exception&) {
    return {};  // the load reports the program as missing
  }
}

}  // namespace kova
