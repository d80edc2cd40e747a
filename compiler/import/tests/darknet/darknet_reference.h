#pragma once

// Debian's libdarknet as the reference for the DarkNet front end: it parses
// a configuration, takes random weights written in the DarkNet weights
// format from a fixed seed, and runs a forward pass whose layer table and
// layer outputs the tests hold the kit's records and results to.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kova::testing {

// A layer as libdarknet built it. `kind` is its section name ("convolutional",
// "route", ...); `routed` the layers a route joins.
struct darknet_layer {
  std::string kind;
  std::int32_t w, h, c, out_w, out_h, out_c;
  std::int32_t stride;
  std::vector<std::int32_t> routed;
};

// The layer each kept record stands for, in record order: every layer but
// the sections that become no record (a [yolo] or [region], a route of one
// layer, a reorg of stride 1, a closing [softmax]).
std::vector<std::size_t> RecordLayers(const std::vector<darknet_layer>& layers);

std::string ReadTextFile(const std::filesystem::path& path);

// The configuration files of Debian's darknet package.
std::filesystem::path PackageCfg(const std::string& name);

class DarkNetReference {
 public:
  // `wide_image_count`: the header's image count takes 8 bytes (version
  // 0.2), else 4 (version 0.1).
  DarkNetReference(const std::string& cfg_text, std::uint32_t seed, bool wide_image_count = true);
  ~DarkNetReference();
  DarkNetReference(const DarkNetReference&) = delete;
  DarkNetReference& operator=(const DarkNetReference&) = delete;

  const std::vector<char>& weights() const { return weights_; }
  const std::vector<darknet_layer>& layers() const { return layers_; }
  std::int32_t width() const;
  std::int32_t height() const;
  std::int32_t channels() const;

  // One forward pass of a channel-planar input; every layer's output,
  // channel-planar, by layer number.
  std::vector<std::vector<float>> Run(const std::vector<float>& input);

 private:
  struct network_handle;
  std::unique_ptr<network_handle> net_;
  std::vector<char> weights_;
  std::vector<darknet_layer> layers_;
};

// Values in [-1, 1) from a fixed seed.
std::vector<float> RandomValues(std::size_t count, std::uint32_t seed);

// Channel-planar C x H x W as H x W x C with the depth padded to even (how
// the host hands inputs to the board), and H x W x C outputs back to planar.
std::vector<float> Interleaved(const std::vector<float>& planar, std::int32_t c, std::int32_t h,
                               std::int32_t w);
std::vector<float> Planar(const std::vector<float>& interleaved, std::int32_t c, std::int32_t h,
                          std::int32_t w);

}  // namespace kova::testing
