// The DarkNet weights file: a header, then per convolution its biases (or
// the four batch-normalisation arrays) and its filters, float32 little
// endian, in layer order.

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "darknet/darknet_steps.h"

namespace {

constexpr char kReadError[] = "ERROR: Failed to Read the DarkNet Weights File.";
constexpr char kMemoryError[] = "ERROR: Memory Error While Read the DarkNet Weights File.";

// Reads values in order; a read past the end fails and leaves the rest.
class WeightsStream {
 public:
  // `next` is the first unread byte and `left` the count still unread. Each read checks `left`
  // first, so a short file fails the read without moving past its end.
  WeightsStream(const void* data, std::uint32_t size)
      : next(static_cast<const unsigned char*>(data)), left(size) {}

  bool Skip(std::size_t bytes) {
    if (bytes > left) return false;
    next += bytes;
    left -= bytes;
    return true;
  }
  bool ReadInt32(std::int32_t& value) {
    if (left < sizeof value) return false;
    std::memcpy(&value, next, sizeof value);
    return Skip(sizeof value);
  }
  bool ReadFloats(float* values, std::size_t count) {
    // The test divides `left` instead of multiplying count, so a huge count cannot wrap the byte
    // total.
    if (count > left / sizeof(float)) return false;
    std::memcpy(values, next, count * sizeof(float));
    return Skip(count * sizeof(float));
  }
  // Only whole floats count, so 10 bytes left give 2.
  std::size_t floats_left() const { return left / sizeof(float); }

 private:
  const unsigned char* next;
  std::size_t left;
};

}  // namespace

std::int32_t LoadDarkNetWeights(const void* weights, std::uint32_t size, darknet_model& model,
                                reader_message& message) {
  // Each load frees the arrays of the load before and replaces them.
  model.buffers.clear();
  WeightsStream stream(weights, size);
  const auto short_header = [&](const char* header_size) {
    message.Append(kReadError);
    message.ExplainRefusal(std::string("the whole model: a weights file starts with a header of ") +
                           header_size +
                           " bytes (version, then the images seen), and this one "
                           "holds " +
                           std::to_string(size));
    return READER_MODEL_ERROR;
  };
  std::int32_t major = 0, minor = 0, revision = 0;
  if (!stream.ReadInt32(major) || !stream.ReadInt32(minor) || !stream.ReadInt32(revision)) {
    return short_header("16 or 20");
  }
  // Newer files count the images seen in 8 bytes.
  const bool wide_count = std::int64_t{major} * 10 + minor >= 2 && major < 1000 && minor < 1000;
  if (!stream.Skip(wide_count ? 8 : 4)) return short_header(wide_count ? "20" : "16");

  // A fault ends the load with its text. Each section's arrays are checked
  // against what the file still holds before they are allocated.
  const auto read_array = [&](std::uint64_t count, const float*& data) {
    // A count of 0 still allocates one float. With nothrow, a failed allocation gives the memory
    // text instead of an exception.
    std::unique_ptr<float[]> buffer(new (std::nothrow) float[count == 0 ? 1 : count]);
    if (buffer == nullptr) {
      message.Append(kMemoryError);
      return false;
    }
    stream.ReadFloats(buffer.get(), count);
    data = buffer.get();
    // The buffer moves into model.buffers, so the pointer stored in the record stays valid while
    // the model holds its buffers.
    model.buffers.push_back(std::move(buffer));
    return true;
  };

  // Records come in kept order, which is layer order, as the file lays out its sections. Only CONV
  // records have weights.
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    onnx_node& record = model.nodes[i];
    if (record.type != CONV) continue;
    const auto filters = static_cast<std::uint64_t>(record.output_channels);
    // Example: 32 filters of 3x3 over 3 channels hold 864 filter floats; with 32 biases the
    // section takes 896 floats, or 4 * 32 + 864 = 992 with batch normalisation.
    const std::uint64_t count = static_cast<std::uint64_t>(record.kernel_width) *
                                static_cast<std::uint64_t>(record.kernel_height) *
                                static_cast<std::uint64_t>(record.input_channels) * filters;
    // Biases (or the four batch normalisation arrays), then the filters.
    const std::uint64_t section_floats = (record.bn_number != 0 ? 4 : 1) * filters + count;
    // weights_number is int32, hence the first bound. The second bound fails before any allocation
    // when the file is too short.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        section_floats > stream.floats_left()) {
      message.Append(kReadError);
      message.NameRefusedNode(model.origins[i]);
      message.ExplainRefusal(
          count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
              ? "a layer's filters hold at most 2147483647 floats, and this section's hold " +
                    std::to_string(count)
              : "the weights file runs out at this section: its weights take " +
                    std::to_string(section_floats) + " floats, and the file holds " +
                    std::to_string(stream.floats_left()) + " more");
      return READER_MODEL_ERROR;
    }
    if (record.bn_number != 0) {
      // The four arrays are read in the file's order: bias, scale, mean, then variance.
      if (!read_array(filters, record.bn_bias) || !read_array(filters, record.bn_scale) ||
          !read_array(filters, record.bn_mean) || !read_array(filters, record.bn_variance)) {
        return READER_MODEL_ERROR;
      }
    } else {
      record.bias_number = record.output_channels;
      if (!read_array(filters, record.bias)) return READER_MODEL_ERROR;
    }
    record.weights_number = static_cast<std::int32_t>(count);
    if (!read_array(count, record.weights)) return READER_MODEL_ERROR;
  }
  return READER_OK;
}
