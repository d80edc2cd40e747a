#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// Memory reserved from the operating system that costs nothing until a page
// is touched, and reads as zero until then. A simulated or virtual board reserves
// about 2 GiB of which a model touches a few megabytes.
class AnonymousMapping {
 public:
  // Ordinary pages, or huge pages where the system grants them: a block
  // that is filled whole at once then takes one page fault instead of 512.
  enum class Pages { ordinary, huge_if_possible };

  // Throws std::bad_alloc when the reservation fails.
  explicit AnonymousMapping(std::size_t size, Pages pages = Pages::ordinary);
  ~AnonymousMapping();
  AnonymousMapping(const AnonymousMapping&) = delete;
  AnonymousMapping& operator=(const AnonymousMapping&) = delete;

  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* reserved_;
  std::size_t reserved_size_;
  std::uint8_t* data_;
};

}  // namespace kova
