// Section names and key lines of a DarkNet configuration.

#include <cctype>
#include <string_view>
#include <utility>

#include "darknet/darknet_section.h"

namespace {

// Strips leading and trailing white space, including a CR left by CRLF line ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// std::stoi's rules: leading white space, a sign, the longest run of digits
// ("16\r" from a CRLF line reads 16); no digits or a value beyond int throws.
std::int32_t ReadInt(std::string_view value) { return std::stoi(std::string(value)); }

// std::stof's rules, as ReadInt's.
bool IsOne(std::string_view value) { return std::stof(std::string(value)) == 1.0f; }

// Splits on commas and reads each piece with ReadInt, so "-1, 61" gives {-1, 61}. An empty piece,
// such as one after a trailing comma, throws like any value with no digits.
std::vector<std::int32_t> ReadIntList(std::string_view value) {
  std::vector<std::int32_t> values;
  while (true) {
    const std::size_t comma = value.find(',');
    values.push_back(ReadInt(value.substr(0, comma)));
    if (comma == std::string_view::npos) return values;
    value.remove_prefix(comma + 1);
  }
}

// The activations a record carries. Any other (DarkNet's default logistic,
// mish, relu6, ...) would run as something else.
void ReadActivation(darknet_section& section, std::string_view value) {
  // Set before the name is checked, so an unrecognised name leaves both has_activation and
  // unsupported_activation set.
  section.has_activation = true;
  onnx_node& record = section.record;
  value = Trimmed(value);
  if (value == "LINEAR") {
    record.activation = static_cast<std::int32_t>(activation_type::NONE);
  } else if (value == "RELU") {
    record.activation = static_cast<std::int32_t>(activation_type::RELU);
  } else if (value == "LEAKY") {
    record.activation = static_cast<std::int32_t>(activation_type::LEAKY_RELU);
    // LEAKY has no slope key here, so 0.1 is written along with it.
    record.activation_alpha = 0.1f;
  } else {
    section.unsupported_activation = true;
  }
}

// Matches keys in upper case only, as every reader here does, and ignores unknown keys. PAD and
// PADDING go to the section rather than the record.
void ReadConvolutionalKey(darknet_section& section, std::string_view key, std::string_view value) {
  onnx_node& record = section.record;
  if (key == "BATCH_NORMALIZE") {
    record.bn_number = ReadInt(value);
  } else if (key == "FILTERS") {
    record.output_channels = ReadInt(value);
  } else if (key == "SIZE") {
    // One SIZE or STRIDE sets both axes, because the section gives a single square value.
    record.kernel_height = record.kernel_width = ReadInt(value);
  } else if (key == "STRIDE") {
    record.stride_height = record.stride_width = ReadInt(value);
  } else if (key == "PAD") {
    section.pad_flag = ReadInt(value);
  } else if (key == "PADDING") {
    section.padding = ReadInt(value);
  } else if (key == "GROUPS") {
    section.groups = ReadInt(value);
  } else if (key == "ACTIVATION") {
    ReadActivation(section, value);
  }
}

void ReadMaxpoolKey(darknet_section& section, std::string_view key, std::string_view value) {
  onnx_node& record = section.record;
  if (key == "SIZE") {
    record.kernel_height = record.kernel_width = ReadInt(value);
  } else if (key == "STRIDE") {
    record.stride_height = record.stride_width = ReadInt(value);
  } else if (key == "PADDING") {
    // Unlike a convolution's PADDING, a maxpool's is written straight into the record's left and
    // top padding.
    record.pad_left = record.pad_top = ReadInt(value);
  }
}

void ReadNetKey(darknet_section& section, std::string_view key, std::string_view value) {
  onnx_node& record = section.record;
  if (key == "WIDTH") {
    // The [net] section's plane serves as both the input and the output of its record.
    record.input_width = record.output_width = ReadInt(value);
  } else if (key == "HEIGHT") {
    record.input_height = record.output_height = ReadInt(value);
  } else if (key == "CHANNELS") {
    record.input_channels = ReadInt(value);
  }
}

// classes and boxes are shared by the whole configuration rather than one section, so a later
// [region] or [yolo] section overwrites what an earlier one set.
void ReadDetectionKey(std::string_view key, std::string_view value, std::int32_t& classes,
                      std::int32_t& boxes) {
  if (key == "CLASSES") {
    classes = ReadInt(value);
  } else if (key == "NUM") {
    boxes = ReadInt(value);
  } else if (key == "MASK") {
    // Only checked: which anchors a [yolo] uses changes no layer.
    ReadIntList(value);
  }
}

}  // namespace

// Matches the trimmed header exactly, brackets included, with aliases such as [CONV] and [MAX].
// Lower-case headers and unlisted sections give unknown.
darknet_kind DarkNetKindOf(const std::string& header) {
  static const std::pair<std::string_view, darknet_kind> kNames[] = {
      {"[CONVOLUTIONAL]", darknet_kind::convolutional},
      {"[CONV]", darknet_kind::convolutional},
      {"[MAXPOOL]", darknet_kind::maxpool},
      {"[MAX]", darknet_kind::maxpool},
      {"[NET]", darknet_kind::net},
      {"[NETWORK]", darknet_kind::net},
      {"[REGION]", darknet_kind::region},
      {"[YOLO]", darknet_kind::yolo},
      {"[ROUTE]", darknet_kind::route},
      {"[UPSAMPLE]", darknet_kind::upsample},
      {"[SHORTCUT]", darknet_kind::shortcut},
      {"[REORG]", darknet_kind::reorg},
  };
  const std::string_view name = Trimmed(header);
  for (const auto& [known, kind] : kNames) {
    if (name == known) return kind;
  }
  return darknet_kind::unknown;
}

void ReadDarkNetKey(darknet_section& section, const std::string& line, std::int32_t& classes,
                    std::int32_t& boxes) {
  // A line without '=' is ignored. The key is trimmed, but the value is all text after the first
  // '=', left as is. ReadInt and IsOne skip leading spaces and stop at trailing ones, and a value
  // they cannot read throws out of this function.
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string_view key = Trimmed(std::string_view(line).substr(0, equals));
  const std::string_view value = std::string_view(line).substr(equals + 1);
  onnx_node& record = section.record;
  switch (section.kind) {
    case darknet_kind::convolutional: ReadConvolutionalKey(section, key, value); break;
    case darknet_kind::maxpool: ReadMaxpoolKey(section, key, value); break;
    case darknet_kind::net: ReadNetKey(section, key, value); break;
    case darknet_kind::region:
    case darknet_kind::yolo: ReadDetectionKey(key, value, classes, boxes); break;
    case darknet_kind::route:
      if (key == "LAYERS") {
        section.route_layers = ReadIntList(value);
        section.has_layers = true;
      }
      break;
    case darknet_kind::upsample:
      // STRIDE goes into record.scale as the upsample factor. A SCALE other than 1 is not applied;
      // it is only flagged, and its trimmed text is kept in scale_written.
      if (key == "STRIDE") {
        record.scale = ReadInt(value);
        section.has_stride = true;
      } else if (key == "SCALE" && !IsOne(value)) {
        section.scales_values = true;
        section.scale_written = std::string(Trimmed(value));
      }
      break;
    case darknet_kind::shortcut:
      // `scale` holds the layer number until the section is completed.
      if (key == "FROM") {
        record.scale = ReadInt(value);
        section.has_from = true;
      } else if (key == "ACTIVATION") {
        ReadActivation(section, value);
      } else if (key == "ALPHA" || key == "BETA") {
        // The |= keeps the flag set once either ALPHA or BETA differs from 1, in whatever order
        // they appear.
        section.scales_values |= !IsOne(value);
      }
      break;
    case darknet_kind::reorg:
      if (key == "STRIDE") {
        record.reorg_stride = ReadInt(value);
      } else if (key == "EXTRA") {
        section.reorg_extra = ReadInt(value);
      } else if (key == "FLATTEN") {
        section.reorg_flatten = ReadInt(value);
      } else if (key == "REVERSE") {
        section.reorg_reverse = ReadInt(value);
      }
      break;
    case darknet_kind::unknown: break;
  }
}
