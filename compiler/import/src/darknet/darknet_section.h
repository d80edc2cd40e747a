#pragma once

// One section of a DarkNet configuration while it is read: the record its
// key lines fill, and what DarkNet honours beyond the record's fields, so a
// section whose keys would make DarkNet compute something the record cannot
// say is refused rather than imported wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "onnx_node.h"

enum class darknet_kind : std::int32_t {
  unknown = 0,
  convolutional = 1,
  maxpool = 2,
  net = 3,
  region = 4,
  yolo = 5,
  route = 6,
  upsample = 7,
  shortcut = 8,
  reorg = 9,
};

// The kind a header line names (DarkNet's own section names, short forms
// included); unknown for every other name.
darknet_kind DarkNetKindOf(const std::string& header);

struct darknet_section {
  darknet_kind kind = darknet_kind::unknown;
  onnx_node record;
  // Where refusals point: the header as written and its line (from 1).
  std::string header;
  std::int32_t line = 0;
  // Layer numbers as written on the route's `layers=` line.
  std::vector<std::int32_t> route_layers;
  bool has_layers = false;
  bool has_from = false;
  bool has_stride = false;
  bool has_activation = false;
  // The activation line's value is one the records cannot carry.
  bool unsupported_activation = false;
  // Convolution: `pad=` is a flag, `padding=` an amount DarkNet takes when
  // the flag is 0.
  std::int32_t pad_flag = 0;
  std::optional<std::int32_t> padding;
  std::int32_t groups = 1;
  // A factor DarkNet multiplies the values by (shortcut `alpha`/`beta`,
  // upsample `scale`) is other than 1.
  bool scales_values = false;
  // The upsample's `scale` as written, when other than 1.
  std::string scale_written;
  // Reorg options that change its values or shape.
  std::int32_t reorg_extra = 0;
  std::int32_t reorg_flatten = 0;
  std::int32_t reorg_reverse = 0;

  explicit darknet_section(darknet_kind kind = darknet_kind::unknown) : kind(kind) {
    record.pad_left = -1;
  }
};

// Reads one key line (upper-cased, spaces removed) into the section. Throws
// std::invalid_argument or std::out_of_range for a value that is no integer
// or beyond int, as std::stoi does.
void ReadDarkNetKey(darknet_section& section, const std::string& line, std::int32_t& classes,
                    std::int32_t& boxes);
