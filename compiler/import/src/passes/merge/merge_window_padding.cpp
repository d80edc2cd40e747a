// A Pad before a convolution or pooling folds into its padding; the layer's
// windows must then be the ones its node describes.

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
  const bool exact =
      record.type == CONV_TRANSPOSE ? PadFitsKernel(record) : context.windows_exact(work_index);
  if (!exact) {
    context.message += UnsupportedPadText(record.type);
    return READER_INVALID_ARGUMENT;
  }
  return READER_OK;
}
