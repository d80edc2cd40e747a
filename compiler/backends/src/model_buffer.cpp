/*
 * Allocates model images as 32-bit word arrays; FreeModelWords takes only pointers
 * AllocateModelWords gave out.
 */
#include "model_buffer.h"

namespace kova {

std::unique_ptr<std::uint32_t[]> AllocateModelWords(std::size_t word_count) {
  return std::unique_ptr<std::uint32_t[]>(new std::uint32_t[word_count]);
}

void FreeModelWords(void* model) { delete[] static_cast<std::uint32_t*>(model); }

}  // namespace kova
