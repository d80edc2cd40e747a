#pragma once

// The programs the runtime uploads to the boards' processors. They travel
// inside the runtime library as read-only data and are found by the file
// name under which each was built.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kova {

struct EmbeddedImage {
  const void* data;
  std::uint64_t size;  // bytes
  // The relative path the program was built under: forward slashes, ending
  // in its file name.
  std::string_view build_path;
};

// The bytes of one program, as the board access library takes them.
struct EmbeddedImageData {
  const void* data;
  std::uint64_t size;
};

using EmbeddedImageTable = std::span<const EmbeddedImage>;

// blink_tza.abs, VXU_0.binary, VXU_1.binary.
EmbeddedImageTable QB3340EmbeddedImages();
// blink_tzb.abs, kova_cluster_arm.axf, kova_cluster_tz.abs.
EmbeddedImageTable QB5590EmbeddedImages();

// Whether the base name of the record's build path (the part after its
// last backslash, or else after its last slash) is exactly `name`.
bool MatchesImageName(std::string_view name, const EmbeddedImage& record);

// Copies of the table's records that match `name`, in table order.
std::vector<EmbeddedImage> FindEmbeddedImages(EmbeddedImageTable table, std::string_view name);

// The QB3340 family's program of that name. Throws std::runtime_error
// "Unable to open file" when there is none and "Found multiple files with
// name: <name>" when there are several.
EmbeddedImageData GetEmbeddedImage(std::string_view name);

}  // namespace kova
