#include "qb5590/unit_window.h"

#include <sys/mman.h>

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

}  // namespace kova::qb5590
