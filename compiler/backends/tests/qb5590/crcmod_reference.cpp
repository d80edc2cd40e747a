#include "crcmod_reference.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace kova::qb5590_test {

std::vector<std::uint32_t> CrcmodOfImages(const std::vector<std::vector<std::uint32_t>>& images,
                                          const std::string& folder, const std::string& stem) {
  std::string command = std::string(KOVA_PYTHON) + " " + KOVA_CRC_SCRIPT;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // The process id keeps two test programs running at once off each other's files.
    const std::string path = folder + "/" + stem + "_" + std::to_string(getpid()) + "_" +
                             std::to_string(i) + ".bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(images[i].data()),
               static_cast<std::streamsize>(images[i].size() * 4));
    command += " " + path;
    paths.push_back(path);
  }
  std::vector<std::uint32_t> crcs;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    unsigned long crc = 0;
    while (crcs.size() < images.size() && std::fscanf(pipe, "%lx", &crc) == 1) {
      crcs.push_back(static_cast<std::uint32_t>(crc));
    }
    if (pclose(pipe) != 0) crcs.clear();
  }
  for (const std::string& path : paths) std::remove(path.c_str());
  return crcs;
}

}  // namespace kova::qb5590_test
