/*
 * Finds embedded board programs by file name: a record matches when the last component of its
 * build path equals the name. All matches are collected, and GetEmbeddedImage requires exactly one
 * among the QB3340 programs.
 */
#include "kova/boards/embedded_images.h"

#include <stdexcept>
#include <string>

namespace kova {

bool MatchesImageName(std::string_view name, const EmbeddedImage& record) {
  std::string_view base = record.build_path;
  // Only when there is no backslash is the last slash used, so "board_programs/VXU_0.binary"
  // matches "VXU_0.binary".
  std::size_t separator = base.rfind('\\');
  if (separator == std::string_view::npos) separator = base.rfind('/');
  if (separator != std::string_view::npos) base.remove_prefix(separator + 1);
  return base == name;
}

std::vector<EmbeddedImage> FindEmbeddedImages(EmbeddedImageTable table, std::string_view name) {
  std::vector<EmbeddedImage> found;
  for (const EmbeddedImage& record : table) {
    if (MatchesImageName(name, record)) found.push_back(record);
  }
  return found;
}

EmbeddedImageData GetEmbeddedImage(std::string_view name) {
  const std::vector<EmbeddedImage> found = FindEmbeddedImages(QB3340EmbeddedImages(), name);
  if (found.empty()) throw std::runtime_error("Unable to open file");
  if (found.size() > 1) {
    throw std::runtime_error("Found multiple files with name: " + std::string(name));
  }
  return {found.front().data, found.front().size};
}

}  // namespace kova
