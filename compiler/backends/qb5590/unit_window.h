#pragma once

#include <cstddef>
#include <cstdint>

namespace kova::qb5590 {

// The address space of one unit: a cluster's whole DDR window, reserved
// without being touched, so the planner works with the board's exact
// addresses while only the bytes of the model image cost memory. The image
// bytes are claimed in order; every byte claimed starts as 0xCC, the value
// of the bytes the compiler never sets.
class UnitWindow {
 public:
  UnitWindow();  // throws std::bad_alloc when the window cannot be reserved
  UnitWindow(const UnitWindow&) = delete;
  UnitWindow& operator=(const UnitWindow&) = delete;
  ~UnitWindow();

  std::uint8_t* base() const { return bytes; }
  // Makes every byte below `end` part of the image.
  void Claim(const std::uint8_t* end);

 private:
  std::uint8_t* bytes;
  std::uint8_t* claimed;
};

}  // namespace kova::qb5590
