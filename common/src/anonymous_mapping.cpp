#include "kova/anonymous_mapping.h"

#include <sys/mman.h>

#include <new>

namespace kova {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}

AnonymousMapping::AnonymousMapping(std::size_t size, Pages pages) {
  // Huge pages need an aligned start: reserve one page more and align.
  reserved_size_ = pages == Pages::huge_if_possible ? size + kHugePage : size;
  void* address = mmap(nullptr, reserved_size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (address == MAP_FAILED) throw std::bad_alloc();
  reserved_ = static_cast<std::uint8_t*>(address);
  data_ = reserved_;
  if (pages == Pages::huge_if_possible) {
    const auto start = reinterpret_cast<std::uintptr_t>(reserved_);
    data_ = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) & ~(kHugePage - 1));
    madvise(data_, size, MADV_HUGEPAGE);  // advice only: ordinary pages work as well
  }
}

AnonymousMapping::~AnonymousMapping() { munmap(reserved_, reserved_size_); }

}  // namespace kova
