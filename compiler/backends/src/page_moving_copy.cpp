#include "src/page_moving_copy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kova {

void CopyReleasingPages(const void* source, std::size_t length, void* destination) {
  // Large enough that the system calls cost nothing beside the copy.
  constexpr std::size_t kStep = std::size_t{4} << 20;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* from = static_cast<const std::uint8_t*>(source);
  auto* to = static_cast<std::uint8_t*>(destination);
  const std::uint8_t* const end = from + length;
  // Only pages wholly inside the copied bytes go back.
  auto released = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  while (from < end) {
    const std::size_t step = std::min(kStep, static_cast<std::size_t>(end - from));
    std::memcpy(to, from, step);
    from += step;
    to += step;
    const std::uintptr_t copied = reinterpret_cast<std::uintptr_t>(from) / page * page;
    if (copied > released) {
      madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
      released = copied;
    }
  }
}

}  // namespace kova
