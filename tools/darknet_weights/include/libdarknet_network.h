#pragma once

// Debian's libdarknet as a helper: networks parsed from configuration text
// for one picture at a time, and random weights in DarkNet's weights format
// from a fixed seed. The DarkNet tests run libdarknet on these weights, and
// the GUI's demonstration copies of the package's networks are built with
// them.

#include <darknet.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kova::libdarknet {

struct network_deleter {
  void operator()(network* net) const;
};
using network_pointer = std::unique_ptr<network, network_deleter>;

// libdarknet reads files only: the text goes through a temporary file. Every
// layer is allocated for one picture, whatever `batch` the text names.
network_pointer ParseNetwork(const std::string& cfg_text);

// Per convolution its biases (or scales, means and variances of batch
// normalisation) and filters of about unit gain, so deep networks keep their
// scale. `wide_image_count`: the header's image count takes 8 bytes
// (version 0.2), else 4 (version 0.1).
std::vector<char> SeededWeights(const network& net, std::uint32_t seed,
                                bool wide_image_count = true);

// A file of this process's own, removed at the end.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& suffix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Write(const char* data, std::size_t size) const;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kova::libdarknet
