#pragma once

#include <cstddef>

namespace kova {

// Copies `length` bytes from `source`, part of a private anonymous mapping
// that is not read again, to `destination`, handing each whole page of the
// source back to the system once copied (it reads as zeros afterwards): a
// compiler moving what it built into the image never holds both in full.
void CopyReleasingPages(const void* source, std::size_t length, void* destination);

}  // namespace kova
