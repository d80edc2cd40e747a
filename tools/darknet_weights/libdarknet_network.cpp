/*
 * Lets libdarknet parse configuration text held in memory and builds seeded weights for the
 * result. ParseNetwork drops the batch and subdivisions lines and hands the rest to
 * parse_network_cfg through a TemporaryFile that is removed on return. SeededWeights appends a
 * version header, then for each convolution its biases, its batch-normalisation values when
 * present, and its filters.
 */
#include "libdarknet_network.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

// libdarknet keeps allocations for the life of the process that its own
// free functions do not release; they are no fault of the code under test.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // One suppression per line; this one covers every leak whose stack passes through libdarknet.so.
  return "leak:libdarknet.so\n";
}

namespace kova::libdarknet {
namespace {

// The configuration for one picture at a time: libdarknet allocates every
// layer for `batch` pictures.
std::string SingleBatch(const std::string& cfg_text) {
  std::istringstream in(cfg_text);
  std::string out, line;
  while (std::getline(in, line)) {
    // The key is the text before the first '=' with blanks removed, so "batch = 64" is dropped
    // too; a line without '=' keeps its whole text as key.
    std::string key = line.substr(0, line.find('='));
    std::erase_if(key, [](char c) { return c == ' ' || c == '\t'; });
    if (key == "batch" || key == "subdivisions") continue;
    out += line + "\n";
  }
  return out;
}

template <typename T>
void Append(std::vector<char>& bytes, const T& value) {
  const char* raw = reinterpret_cast<const char*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof value);
}

}  // namespace

void network_deleter::operator()(network* net) const { free_network(net); }

network_pointer ParseNetwork(const std::string& cfg_text) {
  const TemporaryFile cfg(".cfg");
  const std::string single = SingleBatch(cfg_text);
  cfg.Write(single.data(), single.size());
  std::string cfg_path = cfg.path();
  return network_pointer(parse_network_cfg(cfg_path.data()));
}

std::vector<char> SeededWeights(const network& net, std::uint32_t seed, bool wide_image_count) {
  std::vector<char> weights;
  // Header: major, minor, revision, images seen.
  Append(weights, std::int32_t{0});
  // Minor 2 marks the 8-byte image count, minor 1 the 4-byte one.
  Append(weights, std::int32_t{wide_image_count ? 2 : 1});
  Append(weights, std::int32_t{0});
  if (wide_image_count) {
    Append(weights, std::uint64_t{0});
  } else {
    Append(weights, std::uint32_t{0});
  }
  std::mt19937 engine(seed);
  // engine() yields 32 bits; dividing by 2^32 maps it into [0, 1), then into [-1, 1): 2147483648
  // becomes 0.
  const auto next = [&] { return static_cast<float>(engine() / 4294967296.0 * 2.0 - 1.0); };
  std::vector<float> values;
  for (int i = 0; i < net.n; ++i) {
    const layer& l = net.layers[i];
    if (l.type != CONVOLUTIONAL) continue;
    for (int k = 0; k < l.n; ++k) values.push_back(0.5f * next());  // biases
    if (l.batch_normalize) {
      for (int k = 0; k < l.n; ++k) values.push_back(1.0f + 0.5f * next());  // scales
      for (int k = 0; k < l.n; ++k) values.push_back(0.5f * next());         // means
      for (int k = 0; k < l.n; ++k)
        values.push_back(1.25f + 0.75f * next());  // variances in [0.5, 2]
    }
    // Uniform values in [-g, g] have variance g^2 / 3, so g = sqrt(3 / fan-in) keeps the output
    // variance near the input's; 3 channels, 1 group and size 3 give fan-in 27 and g = 1/3.
    const float gain = std::sqrt(3.0f / static_cast<float>(l.c / l.groups * l.size * l.size));
    for (int k = 0; k < l.nweights; ++k) values.push_back(gain * next());
  }
  const char* bytes = reinterpret_cast<const char*>(values.data());
  weights.insert(weights.end(), bytes, bytes + values.size() * sizeof(float));
  return weights;
}

TemporaryFile::TemporaryFile(const std::string& suffix) {
  // Shared by every instance, so two files of one process never get the same name.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kova_darknet_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + suffix);
}

TemporaryFile::~TemporaryFile() { std::filesystem::remove(path_); }

void TemporaryFile::Write(const char* data, std::size_t size) const {
  // The stream is a temporary, so it is flushed and closed before Write returns.
  std::ofstream(path_, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

}  // namespace kova::libdarknet
