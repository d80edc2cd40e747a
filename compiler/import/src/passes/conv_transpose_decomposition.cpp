// Transposed convolutions as layers the compilers know. With a 2x2 kernel
// and stride 2, output pixel (2y + dy, 2x + dx) takes input pixel (y, x)
// through kernel tap (dy, dx) alone. So one 1x1 convolution per row phase dy
// gives, per input pixel, the two column phases dx as two channel groups; a
// transpose, a reshape to twice the width and a transpose back interleave
// the column phases; a concatenation puts each row of phase 0 beside its row
// of phase 1, and a last reshape reads those double rows as rows 2y, 2y + 1.
//
// Every reshape here keeps the channel count, so a board's pixel-major order
// and ONNX's channel-major order give it the same values.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>

#include "passes/record_list_passes.h"
#include "reader_messages.h"

namespace {

// What the split takes, as its refusals open their rule.
constexpr char kSplitForm[] =
    "the kit runs a ConvTranspose only on the QB5590 family, as a 2x2 kernel at stride 2 with no "
    "padding, group 1 and an output exactly twice its input; ";

struct plane {
  std::int32_t width, height, channels;
};

// The final list while it is built: records link by tags, which become
// final positions once every record is in.
struct final_list {
  std::vector<onnx_node>& records;
  std::vector<std::int32_t>& tags;
  std::vector<std::int32_t> position_of_tag;
  std::int32_t next_tag;  // the first tag no record has

  void Append(const onnx_node& record, std::int32_t tag) {
    const auto position = static_cast<std::int32_t>(records.size());
    records.push_back(record);
    records.back().index = position;
    tags.push_back(tag);
    if (static_cast<std::size_t>(tag) >= position_of_tag.size())
      position_of_tag.resize(tag + 1, -1);
    position_of_tag[tag] = position;
  }

  std::int32_t PositionOf(std::int32_t tag) const {
    return tag >= 0 && static_cast<std::size_t>(tag) < position_of_tag.size() ? position_of_tag[tag]
                                                                              : -1;
  }

  // Links and record sources from tags to final positions; network inputs
  // (negative sources) stay.
  void Renumber() {
    for (onnx_node& record : records) {
      for (std::int32_t i = 0; i < record.inputs_number; ++i)
        record.inputs[i] = PositionOf(record.inputs[i]);
      for (std::int32_t o = 0; o < record.outputs_number; ++o)
        record.outputs[o] = PositionOf(record.outputs[o]);
      for (std::int32_t s = 0; s < record.sources_number; ++s) {
        if (record.sources[s] >= 0) record.sources[s] = PositionOf(record.sources[s]);
      }
    }
  }
};

void SetPlanes(onnx_node& record, const plane& in, const plane& out) {
  record.input_width = in.width, record.input_height = in.height,
  record.input_channels = in.channels;
  record.output_width = out.width, record.output_height = out.height,
  record.output_channels = out.channels;
}

// A record between two others of the decomposition: one operand, one reader.
onnx_node Between(std::int32_t type, std::int32_t input_tag, std::int32_t output_tag,
                  const plane& in, const plane& out) {
  onnx_node record;
  record.type = type;
  record.inputs_number = record.sources_number = 1;
  record.inputs[0] = record.sources[0] = input_tag;
  record.outputs_number = 1;
  record.outputs[0] = output_tag;
  record.output_name = kPlaceholderName;
  SetPlanes(record, in, out);
  return record;
}

onnx_node Transpose(std::int32_t input_tag, std::int32_t output_tag, const plane& in,
                    const plane& out, std::initializer_list<std::int32_t> perm) {
  onnx_node record = Between(TRANSPOSE, input_tag, output_tag, in, out);
  record.transpose_perm_number = 3;
  std::copy(perm.begin(), perm.end(), record.transpose_perm);
  return record;
}

// A reshape to `out`; its shape lists channels, height, width.
void SetShape(onnx_node& record, const plane& out) {
  record.shape_number = 3;
  record.shape[0] = out.channels, record.shape[1] = out.height, record.shape[2] = out.width;
}

// "3x3", or "3 wide and 2 high" where the sides differ.
std::string SidesText(std::int32_t width, std::int32_t height) {
  return width == height ? std::to_string(width) + "x" + std::to_string(height)
                         : std::to_string(width) + " wide and " + std::to_string(height) + " high";
}

// Why `t` is no 2x2 kernel at stride 2, in words with its values.
std::string KernelMisfit(const onnx_node& t) {
  std::string misfit;
  // The kernel's sides come from kernel_shape or from weights of rank 4.
  if (t.kernel_width < 1 || t.kernel_height < 1)
    misfit = "no 2-D kernel (no kernel_shape of two sides, nor weights of rank 4)";
  else if (t.kernel_width != 2 || t.kernel_height != 2)
    misfit = "a kernel " + SidesText(t.kernel_width, t.kernel_height);
  if (t.stride_width != 2 || t.stride_height != 2) {
    misfit += misfit.empty() ? "stride " : " at stride ";
    misfit += t.stride_width == t.stride_height
                  ? std::to_string(t.stride_width)
                  : std::to_string(t.stride_width) + " along the width and " +
                        std::to_string(t.stride_height) + " along the height";
  }
  return misfit;
}

// What a 2x2 stride-2 transposed convolution lacks for the split, "" when
// nothing: one dense group of IC x OC x 2 x 2 weights, one value per output
// channel in every per-channel array (or one PRelu slope for all), and an
// output of exactly twice the input, neither cropped by padding nor grown at
// its end.
std::string SplitMisfit(const onnx_node& t) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t ic = t.input_channels, oc = t.output_channels, w = t.input_width,
                     h = t.input_height;
  const auto per_channel = [&](const void* values, std::int32_t count) {
    return count == 0 || (values != nullptr && count == oc);
  };
  const auto for_channels = [&](std::int32_t count, const char* what) {
    return std::to_string(count) + " " + what + " for its " + std::to_string(oc) +
           " output channels";
  };
  if (ic < 1 || oc < 1 || w < 1 || h < 1 || 2 * oc > kLargest || 4 * w > kLargest ||
      2 * h > kLargest) {
    return "its sizes must be 1 or more, and 4 x its width, 2 x its height and 2 x its output "
           "channels must fit 32-bit counts; its input is " +
           std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(ic) + " into " +
           std::to_string(oc) + " channels";
  }
  if (t.group != 1) return "it has group " + std::to_string(t.group);
  if (t.pad_left != 0 || t.pad_top != 0 || t.pad_end != 0) {
    return "it has padding: " + std::to_string(t.pad_left) + " left, " + std::to_string(t.pad_top) +
           " top, " + std::to_string(t.pad_end) + " after";
  }
  if (t.output_width != 2 * w || t.output_height != 2 * h) {
    return "its output is " + std::to_string(t.output_width) + "x" +
           std::to_string(t.output_height) + " for an input of " + std::to_string(w) + "x" +
           std::to_string(h) + " (output_padding or output_shape change it)";
  }
  if (t.weights == nullptr || t.weights_number != ic * oc * 4) {
    return "its weights must hold " + std::to_string(ic) + " x " + std::to_string(oc) +
           " x 2 x 2 = " + std::to_string(ic * oc * 4) + " values, and they hold " +
           (t.weights == nullptr ? std::string("none") : std::to_string(t.weights_number));
  }
  if (!per_channel(t.bias, t.bias_number)) return "it has " + for_channels(t.bias_number, "biases");
  if (t.bn_number != 0 && (!per_channel(t.bn_scale, t.bn_number) || t.bn_bias == nullptr ||
                           t.bn_mean == nullptr || t.bn_variance == nullptr)) {
    return "the batch normalisation folded into it has " +
           for_channels(t.bn_number, "values of each array");
  }
  const bool one_slope = t.prelu_slope != nullptr && t.prelu_slope_number == 1;
  if (!one_slope && !per_channel(t.prelu_slope, t.prelu_slope_number))
    return "its PRelu has " + for_channels(t.prelu_slope_number, "slopes") +
           ": give one slope, or one per channel";
  return "";
}

// Appends the ten records of the 2x2 stride-2 transposed convolution `t`.
// The first takes t's tag, so its producer's link reaches it; the others
// take list.next_tag onward, the second being the tag the producer's extra
// output already names.
std::int32_t decomposeConvTranspose(final_list& list, const onnx_node& t,
                                    const float_buffers& buffers, std::string& message,
                                    composition_refusal& refusal) {
  if (std::string misfit = SplitMisfit(t); !misfit.empty()) {
    message += "ERROR: ConvTranspose sizes do not fit a 2x2 kernel of stride 2. ";
    refusal.rule = kSplitForm + misfit;
    return READER_MODEL_ERROR;
  }
  const std::int32_t ic = t.input_channels, oc = t.output_channels, w = t.input_width,
                     h = t.input_height;

  // Per row phase dy, a 1x1 kernel [dx x OC + oc][ic] of W[ic][oc][dy][dx].
  const std::size_t phase_floats = std::size_t{2} * ic * oc;
  float* phases[2] = {buffers(phase_floats), buffers(phase_floats)};
  bool out_of_memory = phases[0] == nullptr || phases[1] == nullptr;
  for (std::size_t dy = 0; dy < 2 && !out_of_memory; ++dy) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(ic); ++i) {
      for (std::size_t o = 0; o < static_cast<std::size_t>(oc); ++o) {
        for (std::size_t dx = 0; dx < 2; ++dx) {
          phases[dy][(dx * oc + o) * ic + i] = t.weights[((i * oc + o) * 2 + dy) * 2 + dx];
        }
      }
    }
  }
  // Arrays of the output channels cover both column phases' channel groups.
  const auto twice = [&](const float*& values, std::int32_t count) {
    if (out_of_memory || count != oc) return;
    float* doubled = buffers(std::size_t{2} * oc);
    out_of_memory = doubled == nullptr;
    if (out_of_memory) return;
    std::copy_n(values, oc, doubled);
    std::copy_n(values, oc, doubled + oc);
    values = doubled;
  };
  onnx_node phase = t;
  twice(phase.bias, t.bias_number);
  for (const float** values :
       {&phase.bn_scale, &phase.bn_bias, &phase.bn_mean, &phase.bn_variance}) {
    twice(*values, t.bn_number);
  }
  // One slope shared by every channel stays shared.
  twice(phase.prelu_slope, t.prelu_slope_number);
  if (out_of_memory) {
    message += kNoBufferMemory;
    refusal.rule =
        "the kit found no memory left for the weights of the two 1x1 convolutions it "
        "becomes, " +
        std::to_string(2 * phase_floats) + " floats";
    return READER_NO_MEMORY;
  }

  const auto tag = [&](std::int32_t record) {
    return record == 1 ? t.index : list.next_tag + record - 2;
  };
  const plane input{w, h, ic}, pixels{w, h, 2 * oc}, transposed{2 * oc, w, h},
      widened{oc, 2 * w, h}, phase_rows{2 * w, h, oc}, row_pairs{4 * w, h, oc},
      result{2 * w, 2 * h, oc};

  // #1 and #2: the row phases, reading t's operand; the activation and every
  // per-channel array belong to them.
  phase.type = CONV;
  phase.kernel_width = phase.kernel_height = phase.stride_width = phase.stride_height = 1;
  SetPlanes(phase, input, pixels);
  phase.weights_number = t.weights_number / 2;
  phase.bias_number = 2 * t.bias_number;
  phase.bn_number = 2 * t.bn_number;
  if (t.prelu_slope_number == oc) phase.prelu_slope_number = 2 * oc;
  phase.outputs_number = 1;
  phase.is_output = phase.is_graph_output = 0;
  phase.label_dim = 0;
  phase.output_name = kPlaceholderName;
  for (const std::int32_t dy : {0, 1}) {
    phase.weights = phases[dy];
    phase.outputs[0] = tag(dy == 0 ? 3 : 6);
    list.Append(phase, tag(1 + dy));
  }
  // #3 to #5 interleave the columns of row phase 0, #6 to #8 those of
  // phase 1.
  for (const std::int32_t first : {3, 6}) {
    const std::int32_t convolution = first == 3 ? 1 : 2;
    list.Append(Transpose(tag(convolution), tag(first + 1), pixels, transposed, {1, 2, 0}),
                tag(first));
    onnx_node reshape = Between(RESHAPE, tag(first), tag(first + 2), transposed, widened);
    SetShape(reshape, widened);
    list.Append(reshape, tag(first + 1));
    list.Append(Transpose(tag(first + 1), tag(9), widened, phase_rows, {2, 0, 1}), tag(first + 2));
  }
  onnx_node concat = Between(CONCAT, tag(5), tag(10), phase_rows, row_pairs);
  concat.inputs_number = concat.sources_number = 2;
  concat.inputs[1] = concat.sources[1] = tag(8);
  concat.axis = 2;  // columns
  list.Append(concat, tag(9));

  // #10 ends where t ended: its readers, name and output marks; it computes
  // nothing of t's own.
  onnx_node last = Between(RESHAPE, tag(9), 0, row_pairs, result);
  SetShape(last, result);
  last.outputs_number = t.outputs_number;
  std::copy_n(t.outputs, t.outputs_number, last.outputs);
  last.output_name = t.output_name;
  last.is_output = t.is_output;
  last.is_graph_output = t.is_graph_output;
  last.label_dim = t.label_dim;
  last.number_of_boxes = t.number_of_boxes;
  last.nnet_type = t.nnet_type;
  list.Append(last, tag(10));
  list.next_tag += 9;
  return READER_OK;
}

// Readers of t read `tag` instead.
void Redirect(onnx_node& record, std::int32_t t, std::int32_t tag) {
  for (std::int32_t i = 0; i < record.inputs_number; ++i)
    record.inputs[i] = record.inputs[i] == t ? tag : record.inputs[i];
  for (std::int32_t s = 0; s < record.sources_number; ++s) {
    record.sources[s] = record.sources[s] == t ? tag : record.sources[s];
  }
}

}  // namespace

std::int32_t ComposeConvTransposeList(const std::vector<onnx_node>& validated,
                                      std::vector<onnx_node>& final_records,
                                      std::vector<std::int32_t>& tags, const float_buffers& buffers,
                                      std::string& message, composition_refusal& refusal) {
  final_records.clear();
  tags.clear();
  const auto validated_count = static_cast<std::int32_t>(validated.size());
  final_list list{final_records, tags, {}, validated_count};
  std::vector<onnx_node> pending = validated;
  for (std::int32_t p = 0; p < validated_count; ++p) {
    const onnx_node& record = pending[p];
    if (record.type != CONV_TRANSPOSE) {
      list.Append(record, record.index);
      continue;
    }
    refusal.record = p;
    // The second row phase reads t's producer too.
    if (record.inputs_number > 0) {
      const std::int32_t producer = list.PositionOf(record.inputs[0]);
      if (producer < 0 ||
          final_records[producer].outputs_number == std::ssize(final_records[producer].outputs)) {
        message += kTooManyLinks;
        message += "decomposeConvTranspose error. ";
        refusal.rule =
            producer < 0
                ? "the layer it reads must come before it in the graph, and it is layer " +
                      std::to_string(record.inputs[0])
                : "it becomes two convolutions that both read its operand, and a layer's "
                  "result is read by at most " +
                      std::to_string(std::size(final_records[producer].outputs)) +
                      " layers: the layer it reads would have " +
                      std::to_string(final_records[producer].outputs_number + 1) + " readers";
        return READER_MODEL_ERROR;
      }
      onnx_node& from = final_records[producer];
      from.outputs[from.outputs_number++] = list.next_tag;
    }
    std::int32_t result = READER_MODEL_ERROR;
    const bool square = record.kernel_height == record.kernel_width && record.stride_height == 2 &&
                        record.stride_width == 2;
    if (square && record.kernel_width == 2) {
      result = decomposeConvTranspose(list, record, buffers, message, refusal);
    } else {
      if (square && record.kernel_width == 3)
        message += "ConvTranspose3x3  does not  supported yet.";
      refusal.rule = kSplitForm + ("it has " + KernelMisfit(record));
    }
    if (result != READER_OK) {
      message += "decomposeConvTranspose error. ";
      return result;
    }
    // t's readers come later in the list; they read its last record.
    for (std::int32_t o = 0; o < record.outputs_number; ++o) {
      const std::int32_t reader = record.outputs[o];
      if (reader > p && reader < validated_count)
        Redirect(pending[reader], record.index, list.next_tag - 1);
    }
  }
  refusal.record = -1;
  list.Renumber();
  for (std::int32_t& tag : tags) tag = tag < validated_count ? tag : -1;
  return READER_OK;
}
