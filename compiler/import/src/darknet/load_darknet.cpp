// A DarkNet configuration text and its weights into the DarkNet record
// list: one record per layer section, linked, the sections that are no
// layer of their own dropped, the rest renumbered.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "darknet/darknet_section.h"
#include "darknet/darknet_steps.h"
#include "passes/record_list_passes.h"
#include "reader_messages.h"
#include "refusal_tail.h"

namespace {

constexpr char kParsingError[] = "ERROR: While Parsing the DarkNet CFG File.";
constexpr char kUnsupportedLayer[] = "Unsupported Layer Found In DarkNet.";
constexpr char kWeightsError[] = "Unable To Load DarkNet Weights.";

// Remarks cut, spaces removed, upper case; empty for a line that holds
// nothing else (also a lone "\r" of a CRLF file).
std::string CleanLine(std::string_view line) {
  if (!line.empty() && line.front() == '#') return {};
  line = line.substr(0, line.find('#'));
  std::string clean;
  for (const char c : line) {
    // Only spaces are removed, so tabs and a trailing \r stay, which is why a blank test follows.
    // Example: " size = 3 # x" gives "SIZE=3".
    if (c != ' ') clean.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  // A line of only tabs or \r cleans to empty and is skipped like a blank line.
  const bool blank = std::all_of(clean.begin(), clean.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
  });
  return blank ? std::string() : clean;
}

// The first section gives the network input; every later one is a layer.
std::int32_t CompleteDarkNetSection(darknet_section& section, std::int32_t& layer,
                                    darknet_model& model, reader_message& message) {
  // [net] gets index -1, and each later section's index is its layer number, which
  // KeepDarkNetRecords relies on when it maps indices to positions.
  section.record.index = layer;
  if (layer < 0) {
    if (section.kind != darknet_kind::net) {
      message.ExplainRefusal("a configuration starts with [net], which gives the network's input");
      return READER_MODEL_ERROR;
    }
    // The record's input fields are taken in the order channels, height, width.
    model.input = {section.record.input_channels, section.record.input_height,
                   section.record.input_width};
  } else if (AddDarkNetNode(section, layer, model, message) != READER_OK) {
    return READER_MODEL_ERROR;
  }
  // The layer number advances only on success, so it always equals the number of records in
  // model.nodes.
  ++layer;
  return READER_OK;
}

// The header line as written, for refusals that name its section.
std::string HeaderAsWritten(std::string_view line) {
  // Example: "  [yolo]\r" gives "[yolo]", and a line of only spaces gives an empty string.
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t\r");
  return first == std::string_view::npos ? std::string()
                                         : std::string(line.substr(first, last - first + 1));
}

std::int32_t ParseDarkNetText(std::string_view text, darknet_model& model,
                              reader_message& message) {
  darknet_section section;
  bool in_section = false;
  // The layer number stays -1 until the first section, which must be [net], is completed.
  std::int32_t layer = -1;
  std::int32_t line_number = 0;
  const auto refuse_section = [&](const std::string& rule) {
    if (section.line > 0)
      message.NameRefusedNode(DarkNetSectionOrigin(section.header, section.line));
    message.ExplainRefusal(rule);
  };
  while (!text.empty()) {
    // A last line without a newline runs to the end of the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view written = text.substr(0, end);
    const std::string line = CleanLine(written);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Lines are counted before blank and remark lines are skipped, so refusals quote the file's
    // own line numbers.
    ++line_number;
    if (line.empty()) continue;
    // Any ']' marks a header line. The section before it is completed only now, once all its key
    // lines have been read.
    if (line.find(']') != std::string::npos) {
      // A section of unknown kind would shift the layer numbers after it;
      // only the last one (a classifier's [softmax]) may be left out.
      if (in_section && (section.kind == darknet_kind::unknown ||
                         CompleteDarkNetSection(section, layer, model, message) != READER_OK)) {
        refuse_section(section.kind == darknet_kind::unknown
                           ? "a section of a kind the reader does not take may only be the last"
                           : "");
        message.Append(kParsingError);
        return READER_MODEL_ERROR;
      }
      // A fresh section resets every flag to its default, and pad_left to -1, before the new
      // header's keys are read.
      section = darknet_section(DarkNetKindOf(line));
      section.header = HeaderAsWritten(written);
      section.line = line_number;
      in_section = true;
      // These counts are kept per header so that KeepDarkNetRecords can set the detection type
      // from them.
      model.regions += section.kind == darknet_kind::region ? 1 : 0;
      model.yolos += section.kind == darknet_kind::yolo ? 1 : 0;
      continue;
    }
    // Key lines before any header, or inside a section of unknown kind, are refused here. An
    // unknown last section therefore passes only when it holds no key lines.
    if (section.kind == darknet_kind::unknown) {
      refuse_section("line " + std::to_string(line_number) + " '" + HeaderAsWritten(written) +
                     "' belongs to no section the reader takes");
      message.Append(kUnsupportedLayer);
      return READER_MODEL_ERROR;
    }
    try {
      ReadDarkNetKey(section, line, model.classes, model.boxes);
    } catch (const std::logic_error&) {  // std::invalid_argument, std::out_of_range
      refuse_section("line " + std::to_string(line_number) + " '" + HeaderAsWritten(written) +
                     "' holds no integer within the int range");
      message.Append(kParsingError);
      return READER_MODEL_ERROR;
    }
  }
  // The final section is completed after the loop, and an unknown one is left out.
  if (in_section && section.kind != darknet_kind::unknown &&
      CompleteDarkNetSection(section, layer, model, message) != READER_OK) {
    refuse_section("");
    message.Append(kParsingError);
    return READER_MODEL_ERROR;
  }
  return READER_OK;
}

std::int32_t KeepDarkNetRecords(darknet_model& model, reader_message& message) {
  // position maps a layer number to its place among the kept records, or -1 for a dropped record.
  std::vector<std::int32_t> position(model.nodes.size(), -1);
  std::vector<onnx_node> kept;
  std::vector<std::string> kept_origins;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const onnx_node& record = model.nodes[i];
    if (record.keep == 0) continue;
    // record.index equals the layer number i here, so every index falls within position.
    position[static_cast<std::size_t>(record.index)] = static_cast<std::int32_t>(kept.size());
    kept.push_back(record);
    kept_origins.push_back(model.origins[i]);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    onnx_node& record = kept[i];
    record.index = static_cast<std::int32_t>(i);
    for (std::int32_t k = 0; k < record.inputs_number; ++k) {
      record.inputs[k] = position[static_cast<std::size_t>(record.inputs[k])];
      // Sections read kept layers only (AddDarkNetNode).
      if (record.inputs[k] < 0) {
        message.Append(kParsingError);
        return READER_MODEL_ERROR;
      }
    }
    // Links to dropped sections lead nowhere.
    std::int32_t links = 0;
    for (std::int32_t k = 0; k < record.outputs_number; ++k) {
      const std::int32_t old = record.outputs[k];
      // The last layer's default link to layer + 1 falls outside position and is dropped too.
      // Example: links {11, 14}, with 11 dropped and 14 kept third, give {2}.
      const std::int32_t renumbered = old >= 0 && static_cast<std::size_t>(old) < position.size()
                                          ? position[static_cast<std::size_t>(old)]
                                          : -1;
      if (renumbered >= 0) record.outputs[links++] = renumbered;
    }
    // Vacated slots are zeroed, so no stale link stays past outputs_number.
    std::fill(record.outputs + links, record.outputs + record.outputs_number, 0);
    record.outputs_number = links;
    // A record without a producer reads the network input (~0 in sources).
    record.sources_number = std::max(record.inputs_number, 1);
    if (record.inputs_number == 0) record.sources[0] = -1;
    std::copy(record.inputs, record.inputs + record.inputs_number, record.sources);
  }
  if (!kept.empty()) {
    onnx_node& last = kept.back();
    last.outputs_number = 0;
    last.number_of_boxes = model.boxes;
    // Example: any [region] gives 1. Otherwise two [yolo] sections give 2, three give 3, and any
    // other count gives 0.
    last.nnet_type = model.regions > 0 ? 1 : model.yolos == 2 ? 2 : model.yolos == 3 ? 3 : 0;
    last.label_dim = model.classes;
  }
  // Without a detection section the classes are the last layer's channels,
  // as for an ONNX network.
  if (model.regions == 0 && model.yolos == 0) LabelNetworkResult(kept);
  MarkNetworkOutputs(kept);
  // is_graph_output takes is_output as it stands after the two passes above.
  for (onnx_node& record : kept) record.is_graph_output = record.is_output;
  model.nodes = std::move(kept);
  model.origins = std::move(kept_origins);
  return READER_OK;
}

}  // namespace

std::int32_t LoadDarkNet(std::string_view cfg, const void* weights, std::uint32_t weights_size,
                         darknet_model& model, reader_message& message) {
  // The weights are read only after renumbering, because LoadDarkNetWeights walks the kept
  // records.
  if (ParseDarkNetText(cfg, model, message) != READER_OK ||
      KeepDarkNetRecords(model, message) != READER_OK) {
    message.EndRefusal();
    return READER_MODEL_ERROR;
  }
  if (LoadDarkNetWeights(weights, weights_size, model, message) != READER_OK) {
    // This text follows whatever the weights step itself appended.
    message.Append(kWeightsError);
    message.EndRefusal();
    return READER_MODEL_ERROR;
  }
  return READER_OK;
}

std::int32_t GetDarkNetNode(std::int32_t index, onnx_node* node, const darknet_model& model,
                            reader_message& message) {
  if (index < 0 || index >= static_cast<std::int32_t>(model.nodes.size())) {
    message.Append(kWrongNodeIndex);
    return READER_INVALID_ARGUMENT;
  }
  // This is a byte copy of the record, so its array pointers still lead into model.buffers, which
  // the next weights load clears.
  std::memcpy(node, &model.nodes[static_cast<std::size_t>(index)], sizeof(onnx_node));
  return READER_OK;
}
