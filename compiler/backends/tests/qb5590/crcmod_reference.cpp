/*
 * Computes reference CRCs for a batch of images in one run. Each image goes into its own binary
 * file in the folder, and the configured Python script is run once with all the paths as
 * arguments. One hexadecimal value per image is then read back from the script's output.
 */
#include "crcmod_reference.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace kova::qb5590_test {

std::vector<std::uint32_t> CrcmodOfImages(const std::vector<std::vector<std::uint32_t>>& images,
                                          const std::string& folder, const std::string& stem) {
  std::string command = std::string(KOVA_PYTHON) + " " + KOVA_CRC_SCRIPT;
  // The folder may be shared with other test processes, of this build or
  // another one: the process id keeps their files apart.
  const std::string prefix = folder + "/" + stem + "_" + std::to_string(getpid()) + "_";
  const auto path_of = [&](std::size_t i) { return prefix + std::to_string(i) + ".bin"; };
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string path = path_of(i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(images[i].data()),
               static_cast<std::streamsize>(images[i].size() * 4));
    command += " " + path;
  }
  std::vector<std::uint32_t> crcs;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return crcs;
  unsigned long crc = 0;
  // Reading stops after as many values as there are images. Further output is ignored, and a token
  // that is not hexadecimal ends reading early.
  while (crcs.size() < images.size() && std::fscanf(pipe, "%lx", &crc) == 1) {
    crcs.push_back(static_cast<std::uint32_t>(crc));
  }
  // A nonzero exit status drops every value already read, so the caller sees fewer values than
  // images.
  if (pclose(pipe) != 0) crcs.clear();
  for (std::size_t i = 0; i < images.size(); ++i) std::remove(path_of(i).c_str());
  return crcs;
}

}  // namespace kova::qb5590_test
