#include "qb5590/unit_window.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <kova/memory_map.h>

namespace kova::qb5590 {

UnitWindow::UnitWindow() {
  void* mapping = mmap(nullptr, SDRAM_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  bytes = static_cast<std::uint8_t*>(mapping);
  // The window's record area before the model is never part of the image.
  claimed = bytes + MODEL_HEADER_OFFSET;
}

UnitWindow::~UnitWindow() { munmap(bytes, SDRAM_SIZE); }

void UnitWindow::Claim(const std::uint8_t* end) {
  if (end <= claimed) return;
  std::memset(claimed, 0xCC, static_cast<std::size_t>(end - claimed));
  claimed = const_cast<std::uint8_t*>(end);
}

void UnitWindow::MoveOut(const std::uint8_t* begin, std::size_t length, std::uint8_t* destination) {
  // Large enough that the system calls cost nothing beside the copy.
  constexpr std::size_t kStep = std::size_t{4} << 20;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Only pages wholly inside the copied bytes go back.
  auto released = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uint8_t* const end = begin + length;
  while (begin < end) {
    const std::size_t step = std::min(kStep, static_cast<std::size_t>(end - begin));
    std::memcpy(destination, begin, step);
    begin += step;
    destination += step;
    const std::uintptr_t copied = reinterpret_cast<std::uintptr_t>(begin) / page * page;
    if (copied > released) {
      madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
      released = copied;
    }
  }
}

}  // namespace kova::qb5590
