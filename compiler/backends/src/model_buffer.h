#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kova {

// Both back-ends hand out their images through this pair, so the library
// frees a model of either family whatever board type the caller names.
std::unique_ptr<std::uint32_t[]> AllocateModelWords(std::size_t word_count);
void FreeModelWords(void* model);

}  // namespace kova
