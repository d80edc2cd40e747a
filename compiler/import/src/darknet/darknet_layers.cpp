// Completes one DarkNet section's record: its producer, its sizes by kind
// and the links of the layers it reads. A section whose keys make DarkNet
// compute something the record cannot describe is refused.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "darknet/darknet_section.h"
#include "darknet/darknet_steps.h"
#include "kernel_axis.h"
#include "reader_messages.h"
#include "refusal_tail.h"

namespace {

// These two texts are appended to the message when stride= is 0. AddDarkNetNode then adds the
// window rule from WindowSectionRule after them.
constexpr char kConvolutionStride[] = "ERROR: Stride=0 In Convolution Block.";
constexpr char kMaxpoolStride[] = "ERROR: Stride=0 In Maxpooling Block.";
// A record's outputs array takes at most this many links. AddLink refuses the 33rd, and
// AddDarkNetNode then refuses the section.
constexpr std::int32_t kMaxLinks = 32;

// Every channel, height and width a record holds must lie in 1..2147483647. The 64-bit argument
// lets callers pass a product such as stride * width before it could wrap in int32.
bool IsSize(std::int64_t value) {
  return value >= 1 && value <= std::numeric_limits<std::int32_t>::max();
}

// As the ONNX reader's bound on kernels, strides and pads (kernel_axis.h).
bool IsWindow(std::int32_t kernel, std::int32_t stride, std::int32_t pad) {
  return kernel >= 1 && kernel <= kMaxWindowValue && stride >= 1 && stride <= kMaxWindowValue &&
         pad >= 0 && pad <= kMaxWindowValue;
}

// A layer's number as a section names it: negative counts back from `layer`.
std::int32_t AbsoluteLayer(std::int32_t written, std::int32_t layer) {
  // Example: at layer 10, written -1 gives 9 and -4 gives 6, and a written 3 stays 3. The result
  // can be negative or not earlier than `layer`; kept_layer in AddDarkNetNode rejects both.
  return written < 0 ? layer + written : written;
}

// "64x56x56": a layer's output as the size rules quote it.
std::string OutputSizeText(const onnx_node& record) {
  return std::to_string(record.output_channels) + "x" + std::to_string(record.output_height) + "x" +
         std::to_string(record.output_width);
}

// The activation a [shortcut] asks for, as its rule names it.
std::string ActivationAskedFor(const darknet_section& section) {
  if (section.unsupported_activation) return "an activation the kit does not run";
  return section.record.activation == static_cast<std::int32_t>(activation_type::RELU)
             ? "activation=relu"
             : "activation=leaky";
}

// Appends one reader to a record's links. It returns false, leaving the record unchanged, once the
// record already holds kMaxLinks.
bool AddLink(onnx_node& record, std::int32_t link) {
  if (record.outputs_number >= kMaxLinks) return false;
  record.outputs[record.outputs_number++] = link;
  return true;
}

// Replaces the link `from` by `to`, or removes it when `to` is negative.
void RelinkOutput(onnx_node& record, std::int32_t from, std::int32_t to) {
  // Example: with links {5, 7, 9} and from 7, to 8 gives {5, 8, 9}, while to -1 shifts the tail
  // down to {5, 9} with outputs_number 2. Only the first match changes, and a missing `from`
  // leaves the record as it is.
  std::int32_t* end = record.outputs + record.outputs_number;
  std::int32_t* found = std::find(record.outputs, end, from);
  if (found == end) return;
  if (to >= 0) {
    *found = to;
    return;
  }
  std::copy(found + 1, end, found);
  --record.outputs_number;
}

// The windows the back ends lay out from the record (kernel_axis.h) must be
// the ones DarkNet computes: as many, starting where DarkNet's start.
bool WindowsMatch(std::int64_t input, std::int32_t begin, bool padded, std::int32_t kernel,
                  std::int32_t stride, std::int64_t darknet_output) {
  // KernelAxis gives no value for windows it cannot lay out. The count it does lay out must equal
  // the size DarkNet's formula produced.
  const std::optional<kernel_axis> axis =
      KernelAxis(static_cast<std::uint32_t>(input), static_cast<std::uint32_t>(begin), padded,
                 static_cast<std::uint32_t>(kernel), static_cast<std::uint32_t>(stride));
  return axis && axis->output == darknet_output;
}

// Convolution: `pad=1` pads by size/2, else DarkNet pads by `padding=`; the
// records hold only size/2 or none.
bool CompleteConvolution(darknet_section& section, std::string& message) {
  onnx_node& record = section.record;
  // These three tests are repeated in WindowSectionRule, which reports them in words, so changing
  // one here needs the same change there.
  if (!section.has_activation || section.unsupported_activation || section.groups != 1)
    return false;
  // Tested before IsWindow so that the stride text reaches the message, even though IsWindow would
  // refuse a stride of 0 as well.
  if (record.stride_width == 0) {
    message += kConvolutionStride;
    return false;
  }
  const std::int32_t kernel = record.kernel_width;
  // Example: size=3 with pad=1 gives 1. pad=0 with padding=2 gives 2, which the test below refuses
  // because 3/2 is 1.
  const std::int32_t pad = section.pad_flag != 0 ? kernel / 2 : section.padding.value_or(0);
  if (!IsWindow(kernel, record.stride_width, pad) || record.output_channels < 1) return false;
  if (pad != 0 && pad != kernel / 2) return false;
  record.type = CONV;
  record.keep = 1;
  record.group = 1;
  // With batch normalisation, the four per-filter arrays take the place of the biases, which is
  // also how LoadDarkNetWeights reads the file; bn_number becomes the filter count.
  if (record.bn_number != 0) {
    record.bn_number = record.output_channels;
    record.bias_present = 0;
  } else {
    record.bias_present = 1;
  }
  record.pad_top = record.pad_left = pad;
  // DarkNet's output size is (input + 2*pad - size) / stride + 1, computed in 64 bits. Example:
  // 416 wide, size 3, pad 1, stride 2 gives 415 / 2 + 1 = 208. A negative difference means the
  // kernel overhangs the padded input, and the section is refused.
  const std::int64_t width = std::int64_t{2} * pad + record.input_width - kernel;
  const std::int64_t height = std::int64_t{2} * pad + record.input_height - kernel;
  if (width < 0 || height < 0) return false;
  record.output_width = static_cast<std::int32_t>(width / record.stride_width + 1);
  record.output_height = static_cast<std::int32_t>(height / record.stride_height + 1);
  // Both axes must also agree with KernelAxis; otherwise the back ends would lay out other windows
  // than the ones DarkNet computes.
  return WindowsMatch(record.input_width, pad, pad != 0, kernel, record.stride_width,
                      record.output_width) &&
         WindowsMatch(record.input_height, pad, pad != 0, kernel, record.stride_height,
                      record.output_height);
}

// Max pooling: DarkNet's windows start padding/2 before the input (padding
// is size - 1 unless given) and run as far as its output size says.
bool CompleteMaxpool(darknet_section& section, std::string& message) {
  onnx_node& record = section.record;
  if (record.stride_width == 0) {
    message += kMaxpoolStride;
    return false;
  }
  const std::int32_t kernel = record.kernel_width;
  if (kernel < 1) return false;
  // pad_left still holds -1 from the darknet_section constructor unless the section gave padding=,
  // and only then is DarkNet's default of size - 1 not used.
  const std::int32_t padding = record.pad_left == -1 ? kernel - 1 : record.pad_left;
  if (!IsWindow(kernel, record.stride_width, padding)) return false;
  record.type = MAXPOOL;
  record.keep = 1;
  record.output_channels = record.input_channels;
  // DarkNet's output size is (input + padding - size) / stride + 1. Example: 13 wide, size 2,
  // stride 2 with the default padding 1 gives 12 / 2 + 1 = 7; size 3, stride 1 with padding 2
  // gives 12 / 1 + 1 = 13.
  const std::int64_t width = std::int64_t{padding} + record.input_width - kernel;
  const std::int64_t height = std::int64_t{padding} + record.input_height - kernel;
  if (width < 0 || height < 0) return false;
  record.output_width = static_cast<std::int32_t>(width / record.stride_width + 1);
  record.output_height = static_cast<std::int32_t>(height / record.stride_height + 1);
  // pad_left and pad_top become padding/2, so padding 1 gives 0 and padding 2 gives 1. pad_end is
  // 1 for any nonzero padding.
  record.pad_top = record.pad_left = padding / 2;
  record.pad_end = padding != 0 ? 1 : 0;
  return WindowsMatch(record.input_width, record.pad_left, padding != 0, kernel,
                      record.stride_width, record.output_width) &&
         WindowsMatch(record.input_height, record.pad_top, padding != 0, kernel,
                      record.stride_height, record.output_height);
}

// Why a [convolutional] or [maxpool] section is refused, in words.
std::string WindowSectionRule(const darknet_section& section) {
  const onnx_node& record = section.record;
  // The tests run in CompleteConvolution's order, so the first one that failed there is the one
  // named here.
  if (section.kind == darknet_kind::convolutional) {
    if (!section.has_activation)
      return "a [convolutional] section must name its activation: DarkNet's default, logistic, "
             "is not one the kit runs";
    if (section.unsupported_activation)
      return "the kit runs the activations linear, relu and leaky only";
    if (section.groups != 1) return "groups must be 1, and it is " + std::to_string(section.groups);
  }
  // For a convolution, the padding quoted is recomputed from pad= and padding= as
  // CompleteConvolution does. For a maxpool, it is the pad_left the record holds at the moment of
  // refusal.
  return "size " + std::to_string(record.kernel_width) + ", stride " +
         std::to_string(record.stride_width) + " and padding " +
         std::to_string(
             section.kind == darknet_kind::convolutional
                 ? (section.pad_flag != 0 ? record.kernel_width / 2 : section.padding.value_or(0))
                 : record.pad_left) +
         " on " + std::to_string(record.input_width) + "x" + std::to_string(record.input_height) +
         " give windows the kit does not lay out (padding none or size/2, stride at least 1)";
}

// What a section whose sizes leave the records' range breaks.
std::string SizeRule(const char* size, std::int64_t value) {
  return std::string("channels, height and width run from 1 to 2147483647, and this section's ") +
         size + " is " + std::to_string(value);
}

// What an [upsample] or [reorg] straight after [net] breaks: the kit carries
// either as a factor on the layer before it.
std::string FollowsNoLayerRule(const darknet_section& section) {
  return "the kit " +
         std::string(section.kind == darknet_kind::upsample ? "enlarges" : "reorganises") +
         " the output of the layer before this section, and it follows [net] directly";
}

// Output is set equal to input. Callers that change the shape overwrite the fields afterwards.
void KeepSize(onnx_node& record) {
  record.output_width = record.input_width;
  record.output_height = record.input_height;
  record.output_channels = record.input_channels;
}

}  // namespace

std::int32_t AddDarkNetNode(darknet_section& section, std::int32_t layer, darknet_model& model,
                            reader_message& message) {
  onnx_node& record = section.record;
  // Each record first links to the next section's layer number. The route, shortcut and
  // dropped-layer steps below then edit that link.
  record.outputs[0] = layer + 1;
  record.outputs_number = 1;
  // While the text is parsed, model.nodes holds one record per earlier layer, indexed by layer
  // number, because CompleteDarkNetSection appends one per success. So back() is layer - 1, and
  // model.nodes[target] is valid for any target below `layer`.
  if (!model.nodes.empty()) {
    const onnx_node& previous = model.nodes.back();
    record.input_width = previous.output_width;
    record.input_height = previous.output_height;
    record.input_channels = previous.output_channels;
    record.inputs[0] = previous.index;
    record.inputs_number = 1;
    // A dropped record (a single-layer [route] or a stride-1 [reorg]) passes its own inputs on.
    // Example: a [route] layers=-4 at layer 10 reads 6, so layer 11 reads 6 too, with sizes taken
    // from the route's copy of layer 6's output.
    if (previous.type == UNKNOWN) {
      record.inputs_number = previous.inputs_number;
      std::copy(previous.inputs, previous.inputs + previous.inputs_number, record.inputs);
    }
  } else {
    record.input_width = model.input.width;
    record.input_height = model.input.height;
    record.input_channels = model.input.channels;
    record.inputs_number = 0;
  }
  // This is taken before the switch, so for a [route] it is the layer before rather than a routed
  // one. The route case never uses it, and the relinking after the switch skips routes.
  onnx_node* producer = record.inputs_number > 0 ? &model.nodes[record.inputs[0]] : nullptr;
  // A layer number a section names must be an earlier layer that is kept.
  const auto kept_layer = [&](std::int32_t written) -> onnx_node* {
    // Rejects numbers that lead before layer 0, to this layer or later, or to a dropped record
    // such as a [yolo] or a single-layer [route].
    const std::int32_t target = AbsoluteLayer(written, layer);
    if (target < 0 || target >= layer || model.nodes[target].keep == 0) return nullptr;
    return &model.nodes[target];
  };

  // Each refusal records its rule text and yields the error code that AddDarkNetNode returns.
  const auto refuse = [&message](const std::string& rule) {
    message.ExplainRefusal(rule);
    return READER_MODEL_ERROR;
  };
  const auto not_kept = [](const char* key, std::int32_t written) {
    return key + std::string("= must name an earlier layer that the network keeps, and ") +
           std::to_string(written) + " does not";
  };
  // Built only when a layer has too many readers: most sections never do.
  const auto too_many_readers = [&refuse] {
    return refuse(TooManyReadersRule(std::to_string(kMaxLinks + 1) + " or more",
                                     static_cast<std::size_t>(kMaxLinks), false));
  };

  // Only the convolution and maxpool cases can leave this false; every other refusal returns from
  // inside the switch.
  bool completed = true;
  switch (section.kind) {
    case darknet_kind::convolutional: completed = CompleteConvolution(section, message.text); break;
    case darknet_kind::maxpool: completed = CompleteMaxpool(section, message.text); break;
    case darknet_kind::region:
    case darknet_kind::yolo:
      // A [region] or [yolo] keeps its input's shape, is dropped from the kept records and links
      // to nothing. The step after the switch then makes its producer a network output.
      KeepSize(record);
      record.type = UNKNOWN;
      record.keep = 0;
      record.outputs_number = 0;
      record.is_output = 1;
      break;
    case darknet_kind::route: {
      const std::size_t count = section.route_layers.size();
      // Example: layers=-1,-4 gives a count of 2, while layers=-1,-4,-7 is refused.
      if (!section.has_layers || count < 1 || count > 2) {
        return refuse("a [route] passes on 1 layer or joins 2, and this one names " +
                      std::to_string(count));
      }
      // The layer before no longer feeds the next one unless routed.
      if (!model.nodes.empty()) RelinkOutput(model.nodes.back(), layer, -1);
      record.inputs_number = static_cast<std::int32_t>(count);
      // Channels are summed over the routed layers, so the count starts at 0. Width and height
      // come from the first routed layer.
      record.input_channels = 0;
      for (std::size_t i = 0; i < count; ++i) {
        onnx_node* routed = kept_layer(section.route_layers[i]);
        if (routed == nullptr) return refuse(not_kept("layers", section.route_layers[i]));
        if (i == 0) {
          record.input_width = routed->output_width;
          record.input_height = routed->output_height;
        } else if (routed->output_width != record.input_width ||
                   routed->output_height != record.input_height) {
          return refuse("a [route] joins layers of one height and width, and these are " +
                        OutputSizeText(model.nodes[record.inputs[0]]) + " and " +
                        OutputSizeText(*routed) + " (channels x height x width)");
        }
        record.inputs[i] = routed->index;
        // Example: at layer 20, layers=-1,-4 joins layers 19 and 16, and their 256 and 512
        // channels give 768.
        record.input_channels += routed->output_channels;
        // A single routed layer links past the route, which is dropped, to layer + 1. A joined
        // layer links to the CONCAT record at `layer`.
        if (!AddLink(*routed, count == 1 ? layer + 1 : layer)) return too_many_readers();
      }
      KeepSize(record);
      // A one-layer route is dropped, and the next section inherits its inputs through the UNKNOWN
      // test near the top.
      record.type = count == 1 ? UNKNOWN : CONCAT;
      record.keep = count == 1 ? 0 : 1;
      break;
    }
    case darknet_kind::upsample: {
      // The section's factor is taken from record.scale, and the refusal below requires stride= to
      // have been given.
      const std::int32_t stride = record.scale;
      if (!section.has_stride) return refuse("an [upsample] must give its factor in stride=");
      if (stride < 1) {
        return refuse(
            "an [upsample] enlarges by a whole factor of 1 or more, and this one has "
            "stride=" +
            std::to_string(stride));
      }
      if (section.scales_values) {
        return refuse(
            "the kit copies an [upsample]'s values as they are (scale=1), and this one "
            "has scale=" +
            section.scale_written);
      }
      if (producer == nullptr) return refuse(FollowsNoLayerRule(section));
      record.type = UPSAMPLE;
      record.keep = 1;
      record.output_channels = record.input_channels;
      // Example: stride 2 on a 13x13 input gives 26x26. The products are formed in 64 bits, so a
      // factor that overflows int32 is refused by IsSize rather than wrapped.
      const std::int64_t width = std::int64_t{stride} * record.input_width;
      const std::int64_t height = std::int64_t{stride} * record.input_height;
      if (!IsSize(width)) return refuse(SizeRule("output width", width));
      if (!IsSize(height)) return refuse(SizeRule("output height", height));
      record.output_width = static_cast<std::int32_t>(width);
      record.output_height = static_cast<std::int32_t>(height);
      // The factor is also written onto the producer's record, which is why an [upsample] needs a
      // producer.
      producer->scale = stride;
      break;
    }
    case darknet_kind::shortcut: {
      if (!section.has_from) return refuse("a [shortcut] names the layer it adds in from=");
      // Any record.activation other than 0 is refused, and ActivationAskedFor quotes it as relu or
      // leaky.
      if (section.unsupported_activation || record.activation != 0) {
        return refuse(
            "the kit adds a [shortcut]'s layers with no activation after the sum "
            "(activation=linear), and this one asks for " +
            ActivationAskedFor(section));
      }
      if (section.scales_values) {
        return refuse("the kit adds a [shortcut]'s layers as they are, alpha and beta 1");
      }
      if (producer == nullptr) return refuse("a [shortcut] adds to the layer before it");
      // The from= number is taken from record.scale, which is reset to 0 once the record becomes
      // an ADD.
      onnx_node* added = kept_layer(record.scale);
      if (added == nullptr) return refuse(not_kept("from", record.scale));
      // DarkNet adds tensors of other sizes by sampling; the records add
      // equal ones only.
      if (added->output_width != record.input_width ||
          added->output_height != record.input_height ||
          added->output_channels != record.input_channels) {
        return refuse("the kit adds layers of one size only, and this [shortcut] adds " +
                      OutputSizeText(*added) + " to " + OutputSizeText(*producer) +
                      " (channels x height x width)");
      }
      KeepSize(record);
      record.type = ADD;
      record.keep = 1;
      record.scale = 0;
      // Input 0 stays the producer set at the top. Input 1 is the added layer, which also gains a
      // link to this layer.
      record.inputs_number = 2;
      record.inputs[1] = added->index;
      if (!AddLink(*added, layer)) return too_many_readers();
      break;
    }
    case darknet_kind::reorg: {
      const std::int32_t stride = record.reorg_stride;
      if (stride < 1) {
        return refuse("a [reorg] takes stride= of 1 or more, and this one has stride=" +
                      std::to_string(stride));
      }
      if (section.reorg_flatten != 0 || section.reorg_reverse != 0) {
        return refuse(
            "the kit reorganises forward only, without flatten= or reverse=, and this "
            "one has " +
            std::string(section.reorg_flatten != 0 ? "flatten=" : "reverse=") +
            std::to_string(section.reorg_flatten != 0 ? section.reorg_flatten
                                                      : section.reorg_reverse));
      }
      if (producer == nullptr) return refuse(FollowsNoLayerRule(section));
      KeepSize(record);
      // Example: at stride 1 the shape is kept and the record dropped. The step after the switch
      // hands its place in the producer's links on to layer + 1.
      if (stride == 1) {
        // A copy of its input (with `extra`, followed by unused values).
        record.type = UNKNOWN;
        record.keep = 0;
        break;
      }
      if (section.reorg_extra != 0) {
        return refuse("the kit takes a [reorg]'s extra= only at stride=1, and this one has extra=" +
                      std::to_string(section.reorg_extra) + " at stride=" + std::to_string(stride));
      }
      record.type = REORG;
      record.keep = 1;
      // Example: stride 2 on 26x26x64 gives 13x13x256. Integer division drops a last odd row or
      // column, so 27 becomes 13.
      record.output_width = record.input_width / stride;
      record.output_height = record.input_height / stride;
      const std::int64_t channels = std::int64_t{stride} * stride * record.input_channels;
      if (!IsSize(channels)) return refuse(SizeRule("output channels", channels));
      record.output_channels = static_cast<std::int32_t>(channels);
      // As with [upsample], the stride is also written onto the producer's record.
      producer->reorg_stride = stride;
      break;
    }
    case darknet_kind::net:
      return refuse("[net] gives the network's input and may only be the first section");
    // ParseDarkNetText never completes a section of unknown kind, so this returns without a rule
    // text.
    case darknet_kind::unknown: return READER_MODEL_ERROR;
  }
  if (!completed) {
    message.ExplainRefusal(WindowSectionRule(section));
    return READER_MODEL_ERROR;
  }
  // Every kind reaches this check, so sizes inherited from the network input or from a producer
  // are bounded too, not only the ones computed above.
  const std::pair<const char*, std::int32_t> sizes[] = {
      {"input width", record.input_width},       {"input height", record.input_height},
      {"input channels", record.input_channels}, {"output width", record.output_width},
      {"output height", record.output_height},   {"output channels", record.output_channels}};
  for (const auto& [size, value] : sizes) {
    if (!IsSize(value)) return refuse(SizeRule(size, value));
  }
  // A dropped layer hands its place in its producer's links on: the producer
  // of a [region] or [yolo] becomes a network output.
  if (section.kind != darknet_kind::route && record.type == UNKNOWN && producer != nullptr) {
    RelinkOutput(*producer, layer, record.outputs_number > 0 ? record.outputs[0] : -1);
    if (record.is_output != 0) producer->is_output = 1;
  }
  // nodes and origins grow together, one entry per layer, which keeps both indexed by layer
  // number.
  model.nodes.push_back(record);
  model.origins.push_back(DarkNetSectionOrigin(section.header, section.line));
  return READER_OK;
}
