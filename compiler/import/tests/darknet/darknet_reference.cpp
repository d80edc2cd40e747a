/*
 * Wraps libdarknet as a reference. The constructor parses a configuration, copies each layer's
 * sizes into darknet_layer rows and writes seeded weights. Run loads those weights into the
 * network on its first call, then runs one pass and returns every layer's output. RecordLayers
 * filters the rows down to the layers that keep a record. Interleaved and Planar convert between
 * libdarknet's channel-planar layout and the even-depth interleaved one.
 */
#include "darknet_reference.h"

#include "libdarknet_network.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace kova::testing {
namespace {

// Layer types not listed become "other", and RecordLayers keeps those rows.
const char* KindName(LAYER_TYPE type) {
  switch (type) {
    case CONVOLUTIONAL: return "convolutional";
    case MAXPOOL: return "maxpool";
    case ROUTE: return "route";
    case SHORTCUT: return "shortcut";
    case UPSAMPLE: return "upsample";
    case REORG: return "reorg";
    case REGION: return "region";
    case YOLO: return "yolo";
    case SOFTMAX: return "softmax";
    default: return "other";
  }
}

}  // namespace

struct DarkNetReference::network_handle {
  libdarknet::network_pointer net;
  bool weights_loaded = false;
};

// A route keeps a record only when it joins two or more layers, and a reorg only when its stride
// is not 1. Detection sections and softmax never keep one.
std::vector<std::size_t> RecordLayers(const std::vector<darknet_layer>& layers) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const darknet_layer& layer = layers[i];
    const bool dropped = layer.kind == "yolo" || layer.kind == "region" ||
                         layer.kind == "softmax" ||
                         (layer.kind == "route" && layer.routed.size() == 1) ||
                         (layer.kind == "reorg" && layer.stride == 1);
    if (!dropped) kept.push_back(i);
  }
  return kept;
}

std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path PackageCfg(const std::string& name) {
  return std::filesystem::path("/usr/share/darknet/cfg") / (name + ".cfg");
}

std::vector<float> RandomValues(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<float> values(count);
  // engine() yields values in [0, 2^32); dividing by 2^32 gives [0, 1), and * 2 - 1 gives [-1, 1).
  // For example, 0 maps to -1 and 2^31 maps to 0.
  for (float& value : values) value = static_cast<float>(engine() / 4294967296.0 * 2.0 - 1.0);
  return values;
}

DarkNetReference::DarkNetReference(const std::string& cfg_text, std::uint32_t seed,
                                   bool wide_image_count)
    : net_(std::make_unique<network_handle>()) {
  net_->net = libdarknet::ParseNetwork(cfg_text);
  const network& net = *net_->net;
  for (int i = 0; i < net.n; ++i) {
    const layer& l = net.layers[i];
    std::vector<std::int32_t> routed;
    // For a route, input_layers holds l.n layer numbers.
    if (l.type == ROUTE) routed.assign(l.input_layers, l.input_layers + l.n);
    layers_.push_back(
        {KindName(l.type), l.w, l.h, l.c, l.out_w, l.out_h, l.out_c, l.stride, routed});
  }
  weights_ = libdarknet::SeededWeights(net, seed, wide_image_count);
}

DarkNetReference::~DarkNetReference() = default;

std::int32_t DarkNetReference::width() const { return net_->net->w; }
std::int32_t DarkNetReference::height() const { return net_->net->h; }
std::int32_t DarkNetReference::channels() const { return net_->net->c; }

std::vector<std::vector<float>> DarkNetReference::Run(const std::vector<float>& input) {
  network* net = net_->net.get();
  // The weights are written to a temporary file because load_weights reads a path. They are loaded
  // only once, and the batch is set to 1 so one input makes one pass.
  if (!net_->weights_loaded) {
    const libdarknet::TemporaryFile weights(".weights");
    weights.Write(weights_.data(), weights_.size());
    std::string weights_path = weights.path();
    load_weights(net, weights_path.data());
    set_batch_network(net, 1);
    net_->weights_loaded = true;
  }
  // network_predict takes a non-const pointer, so a copy keeps the caller's input unchanged.
  std::vector<float> copy = input;
  network_predict(net, copy.data());
  std::vector<std::vector<float>> outputs;
  for (int i = 0; i < net->n; ++i) {
    const layer& l = net->layers[i];
    // Copies l.outputs floats from each layer, indexed by layer number.
    outputs.emplace_back(l.output, l.output + l.outputs);
  }
  return outputs;
}

std::vector<float> Interleaved(const std::vector<float>& planar, std::int32_t c, std::int32_t h,
                               std::int32_t w) {
  // The depth is padded to even: c = 3 gives 4, and the extra channel stays 0.
  const std::int32_t depth = c + c % 2;
  std::vector<float> out(static_cast<std::size_t>(depth) * h * w, 0.0f);
  for (std::int32_t k = 0; k < c; ++k) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // Planar (k, y, x) sits at (k*h + y)*w + x; interleaved at (y*w + x)*depth + k. For
        // example, with c=3, h=2, w=3, element k=1, y=0, x=2 moves from 8 to (0*3 + 2)*4 + 1 = 9.
        out[(static_cast<std::size_t>(y) * w + x) * depth + k] =
            planar[(static_cast<std::size_t>(k) * h + y) * w + x];
      }
    }
  }
  return out;
}

std::vector<float> Planar(const std::vector<float>& interleaved, std::int32_t c, std::int32_t h,
                          std::int32_t w) {
  std::vector<float> out(static_cast<std::size_t>(c) * h * w);
  for (std::int32_t k = 0; k < c; ++k) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // Reads with a depth of exactly c, with no even padding: element (y, x, k) is at (y*w +
        // x)*c + k.
        out[(static_cast<std::size_t>(k) * h + y) * w + x] =
            interleaved[(static_cast<std::size_t>(y) * w + x) * c + k];
      }
    }
  }
  return out;
}

}  // namespace kova::testing
