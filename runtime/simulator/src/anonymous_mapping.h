#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// Memory reserved from the operating system that costs nothing until a page
// is touched, and reads as zero until then. A simulated board reserves
// about 2 GiB of which a model touches a few megabytes.
class AnonymousMapping {
 public:
  // Throws std::bad_alloc when the reservation fails.
  explicit AnonymousMapping(std::size_t size);
  ~AnonymousMapping();
  AnonymousMapping(const AnonymousMapping&) = delete;
  AnonymousMapping& operator=(const AnonymousMapping&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace kova
