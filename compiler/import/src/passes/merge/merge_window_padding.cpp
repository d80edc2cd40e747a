// A Pad before a convolution or pooling folds into its padding; the layer's
// windows must then be the ones its node describes.

#include <string>

#include "passes/merge/merge_folds.h"
#include "passes/window_padding.h"

namespace {

// A transposed convolution's padding trims its output: odd symmetric padding
// must be the kernel's own half.
bool PadFitsKernel(const onnx_node& record) {
  if (record.pad_left % 2 == 0 || record.pad_top % 2 == 0) return true;
  const std::int32_t half_w = (record.kernel_width - 1) / 2,
                     half_h = (record.kernel_height - 1) / 2;
  return (record.pad_left == 0 || record.pad_left == half_w) &&
         (record.pad_end == 0 || record.pad_end == half_w) &&
         (record.pad_top == 0 || record.pad_top == half_h);
}

}  // namespace

std::int32_t MergeWindowPadding(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  onnx_node* from = context.Producer(record);
  if (record.inputs_number == 1 && from->type == PAD) {
    // The Pad's zeros count like input: a maximum would see them, and
    // an average that leaves out its own padding would have to count
    // some padding and not the rest.
    const bool counts_zeros =
        record.type == MAXPOOL ||
        (record.type == AVERAGEPOOL && record.count_include_pad == 0 && HasPadding(record));
    if (counts_zeros && HasPadding(*from)) {
      context.explain_refusal(
          work_index, record.type == MAXPOOL
                          ? "a Pad's zeros before a MaxPool would take part in its maximum: "
                            "give the MaxPool its own pads"
                          : "a Pad's zeros before an AveragePool that counts no padding "
                            "(count_include_pad 0) of its own would be counted");
      context.message += UnsupportedPadText(record.type);
      return READER_INVALID_ARGUMENT;
    }
    record.pad_left += from->pad_left;
    record.pad_top += from->pad_top;
    record.pad_end += from->pad_end;
    record.input_width = from->input_width;
    record.input_height = from->input_height;
    from->keep = 0;
    if (record.type == AVERAGEPOOL && HasPadding(*from)) record.count_include_pad = 1;
  }
  if (record.type == CONV_TRANSPOSE) {
    if (PadFitsKernel(record)) return READER_OK;
    context.explain_refusal(
        work_index,
        "odd pads of a ConvTranspose must be (kernel - 1) / 2: "
        "kernel " +
            std::to_string(record.kernel_width) + "x" + std::to_string(record.kernel_height) +
            ", pads " + std::to_string(record.pad_left) + " and " + std::to_string(record.pad_top));
    context.message += UnsupportedPadText(record.type);
    return READER_INVALID_ARGUMENT;
  }
  const std::string rule = context.window_rule(work_index);
  // ceil_mode's last window over no padding at all: an average that counts
  // padding counts only the input there, as one that counts none does
  // (PyTorch's nn.AvgPool2d default, exported from opset 11 on).
  const bool padded =
      from != nullptr && record.inputs_number == 1 && from->type == PAD && HasPadding(*from);
  if (!rule.empty() && record.type == AVERAGEPOOL && record.count_include_pad != 0 && !padded &&
      !context.explicitly_padded(work_index)) {
    record.count_include_pad = 0;
    if (context.window_rule(work_index).empty()) return READER_OK;
    record.count_include_pad = 1;
  }
  if (rule.empty()) return READER_OK;
  context.explain_refusal(work_index, rule);
  context.message += UnsupportedPadText(record.type);
  return READER_INVALID_ARGUMENT;
}
