/*
 * Maps size bytes of private anonymous read-write memory without reserving swap, turning mmap
 * failure into std::bad_alloc; the destructor unmaps the same range.
 */
#include "anonymous_mapping.h"

#include <sys/mman.h>

#include <new>

namespace kova {

AnonymousMapping::AnonymousMapping(std::size_t size) : size_(size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (address == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(address);
}

AnonymousMapping::~AnonymousMapping() { munmap(data_, size_); }

}  // namespace kova
