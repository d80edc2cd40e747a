#include "darknet_reference.h"

#include <darknet.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// libdarknet keeps allocations for the life of the process that its own
// free functions do not release; they are no fault of the code under test.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdarknet.so\n";
}

namespace kova::testing {
namespace {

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

// A file of this process's own, removed at the end.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& suffix) {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("kova_darknet_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + suffix);
  }
  ~TemporaryFile() { std::filesystem::remove(path_); }
  void Write(const char* data, std::size_t size) const {
    std::ofstream(path_, std::ios::binary).write(data, static_cast<std::streamsize>(size));
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The configuration for one picture at a time: libdarknet allocates every
// layer for `batch` pictures.
std::string SingleBatch(const std::string& cfg_text) {
  std::istringstream in(cfg_text);
  std::string out, line;
  while (std::getline(in, line)) {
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

struct DarkNetReference::network_handle {
  network* net = nullptr;
  bool weights_loaded = false;
  ~network_handle() {
    if (net != nullptr) free_network(net);
  }
};

std::vector<std::size_t> RecordLayers(const std::vector<darknet_layer>& layers) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const darknet_layer& layer = layers[i];
    const bool dropped = layer.kind == "yolo" || layer.kind == "region" || layer.kind == "softmax" ||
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
  for (float& value : values) value = static_cast<float>(engine() / 4294967296.0 * 2.0 - 1.0);
  return values;
}

DarkNetReference::DarkNetReference(const std::string& cfg_text, std::uint32_t seed, bool wide_image_count)
    : net_(std::make_unique<network_handle>()) {
  const TemporaryFile cfg(".cfg");
  const std::string single = SingleBatch(cfg_text);
  cfg.Write(single.data(), single.size());
  std::string cfg_path = cfg.path();
  net_->net = parse_network_cfg(cfg_path.data());
  network* net = net_->net;

  // Header: major, minor, revision, images seen.
  Append(weights_, std::int32_t{0});
  Append(weights_, std::int32_t{wide_image_count ? 2 : 1});
  Append(weights_, std::int32_t{0});
  if (wide_image_count) {
    Append(weights_, std::uint64_t{0});
  } else {
    Append(weights_, std::uint32_t{0});
  }
  std::mt19937 engine(seed);
  const auto next = [&] { return static_cast<float>(engine() / 4294967296.0 * 2.0 - 1.0); };
  std::vector<float> values;
  for (int i = 0; i < net->n; ++i) {
    const layer& l = net->layers[i];
    std::vector<std::int32_t> routed;
    if (l.type == ROUTE) routed.assign(l.input_layers, l.input_layers + l.n);
    layers_.push_back({KindName(l.type), l.w, l.h, l.c, l.out_w, l.out_h, l.out_c, l.stride, routed});
    if (l.type != CONVOLUTIONAL) continue;
    for (int k = 0; k < l.n; ++k) values.push_back(0.5f * next());  // biases
    if (l.batch_normalize) {
      for (int k = 0; k < l.n; ++k) values.push_back(1.0f + 0.5f * next());    // scales
      for (int k = 0; k < l.n; ++k) values.push_back(0.5f * next());           // means
      for (int k = 0; k < l.n; ++k) values.push_back(1.25f + 0.75f * next());  // variances in [0.5, 2]
    }
    // Weights of about unit gain, so deep networks keep their scale.
    const float gain = std::sqrt(3.0f / static_cast<float>(l.c / l.groups * l.size * l.size));
    for (int k = 0; k < l.nweights; ++k) values.push_back(gain * next());
  }
  const char* bytes = reinterpret_cast<const char*>(values.data());
  weights_.insert(weights_.end(), bytes, bytes + values.size() * sizeof(float));
}

DarkNetReference::~DarkNetReference() = default;

std::int32_t DarkNetReference::width() const { return net_->net->w; }
std::int32_t DarkNetReference::height() const { return net_->net->h; }
std::int32_t DarkNetReference::channels() const { return net_->net->c; }

std::vector<std::vector<float>> DarkNetReference::Run(const std::vector<float>& input) {
  network* net = net_->net;
  if (!net_->weights_loaded) {
    const TemporaryFile weights(".weights");
    weights.Write(weights_.data(), weights_.size());
    std::string weights_path = weights.path();
    load_weights(net, weights_path.data());
    set_batch_network(net, 1);
    net_->weights_loaded = true;
  }
  std::vector<float> copy = input;
  network_predict(net, copy.data());
  std::vector<std::vector<float>> outputs;
  for (int i = 0; i < net->n; ++i) {
    const layer& l = net->layers[i];
    outputs.emplace_back(l.output, l.output + l.outputs);
  }
  return outputs;
}

std::vector<float> Interleaved(const std::vector<float>& planar, std::int32_t c, std::int32_t h, std::int32_t w) {
  const std::int32_t depth = c + c % 2;
  std::vector<float> out(static_cast<std::size_t>(depth) * h * w, 0.0f);
  for (std::int32_t k = 0; k < c; ++k) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        out[(static_cast<std::size_t>(y) * w + x) * depth + k] = planar[(static_cast<std::size_t>(k) * h + y) * w + x];
      }
    }
  }
  return out;
}

std::vector<float> Planar(const std::vector<float>& interleaved, std::int32_t c, std::int32_t h, std::int32_t w) {
  std::vector<float> out(static_cast<std::size_t>(c) * h * w);
  for (std::int32_t k = 0; k < c; ++k) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        out[(static_cast<std::size_t>(k) * h + y) * w + x] = interleaved[(static_cast<std::size_t>(y) * w + x) * c + k];
      }
    }
  }
  return out;
}

}  // namespace kova::testing
