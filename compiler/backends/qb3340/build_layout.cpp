// Blocks that move values without computing new ones: Concat, Reshape,
// Transpose, Slice and Upsample.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// Input and output planes in the order Concat, Reshape and Transpose set
// them.
template <class Record>
void ReadInAndOut(const onnx_node& node, Record& record, std::string_view kind) {
  // The input plane is read first, then the output plane and the channel counts; every size must
  // be at least 1.
  ReadInputPlane(node, record, kind, "Height");
  record.out_width = AtLeastOne(node.output_width, "Out Width", kind);
  // even_out_width is out_width rounded up to even, so a width of 5 stores 6.
  record.even_out_width = static_cast<std::int32_t>(Even(record.out_width));
  record.out_height = AtLeastOne(node.output_height, "Out Height", kind);
  record.n_filters = AtLeastOne(node.output_channels, "n_filters", kind);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kind);
}

// A list of up to `room` values, each refused when negative; a longer list
// than the record holds is refused by its count.
void CopyList(const std::int32_t* values, std::int32_t count, std::int32_t room,
              std::int32_t& stored_count, std::int32_t* stored, std::string_view kind,
              std::string_view count_field, std::string_view value_field) {
  // The count must be at least 1 before it is compared with room, so an empty list throws on its
  // count. With room 5, a count of 6 throws before the loop, so the loop never writes past stored.
  stored_count = AtLeastOne(count, count_field, kind);
  KOVA_QB3340_Loader::ThrowIf(count > room, WrongText(count_field, kind),
                              "the record holds at most " + std::to_string(room) +
                                  " dimensions, and the node has " + std::to_string(count));
  // Each value is checked on its own, and the first negative one throws.
  for (std::int32_t i = 0; i < count; ++i) stored[i] = NotNegative(values[i], value_field, kind);
}

}  // namespace

// Only two kinds of Concat are accepted: along the channels, where readers take the operands
// directly, and along the width with exactly two operands of one size. Each operand's size is
// checked against the record before the block is finished.
void KOVA_QB3340_Loader::BuildConcat(const onnx_node& node) {
  constexpr std::string_view kKind = "Concat";
  auto& record = AppendRecord<S_ConcatHeader>(node, kConcatBlock, "S_ConcatHeader", kKind, false);
  ReadInAndOut(node, record, kKind);
  // The axis is stored as the node gives it, and the checks below decide whether the engine can
  // run it.
  record.axis = node.axis;
  // The engine joins channels without a copy (readers take the sources)
  // and the rows of two operands of one size; nothing else.
  ThrowIf(record.axis != kChannelAxis && record.axis != kWidthAxis, WrongText("axis", kKind),
          "the engine joins channels, or the rows of two operands side by side (along the "
          "width), and this Concat joins " +
              (record.axis == 1
                   ? std::string("along the height")
                   : "along another axis (the kit's axis " + std::to_string(record.axis) + ")"));
  // Joined channels lie in their sources: no result holds them.
  ThrowIf(record.axis == kChannelAxis && IsResult(node), WrongText("is_output", kKind),
          "a Concat along the channels is no block the engine computes (its readers read "
          "its operands), so it cannot be a network output: output its operands, or put a "
          "layer after it");
  // rows_joined picks which size rule applies to every operand below.
  const bool rows_joined = record.axis == kWidthAxis;
  ThrowIf(rows_joined && node.sources_number != 2, "Wrong Input For Concat Block",
          "a Concat along the width joins exactly two operands, and this one has " +
              std::to_string(node.sources_number));
  // The lambda formats a size as width x height x channels, for example 16x8x3, for the error
  // texts.
  const auto size = [](std::int64_t width, std::int64_t height, std::int64_t channels) {
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(channels);
  };
  // A width join needs both operands to match the record's full input size. A channel join only
  // needs each operand to be out_width wide and as high as the record.
  const std::string same_size =
      rows_joined
          ? "both operands must be " + size(record.width, record.height, record.n_in_channels)
          : "every operand must be " + std::to_string(record.out_width) + " wide and " +
                std::to_string(record.height) + " high";
  // Each operand's size comes from the tensor that produced it, and the first operand that breaks
  // the rule throws with its index in the message.
  for (std::int32_t k = 0; k < node.sources_number; ++k) {
    const ProducedTensor source = SourceTensor(node.sources[k]);
    const std::string rule = same_size + ", and operand " + std::to_string(k) + " is " +
                             size(source.width, source.height, source.channels);
    ThrowIf(
        source.height != record.height || (rows_joined && source.channels != record.n_in_channels),
        WrongText("Height", kKind), rule);
    ThrowIf((rows_joined && source.width != record.width) ||
                (!rows_joined && source.width != record.out_width),
            WrongText("Width", kKind), rule);
  }
  // Two 16x8 operands must give exactly 32x8. The doubling is done in 64 bits, so a width near the
  // int32 limit cannot wrap around.
  ThrowIf(rows_joined && (record.out_width != 2 * std::int64_t{record.width} ||
                          record.out_height != record.height),
          WrongText("Out Width", kKind),
          "two operands of " + std::to_string(record.width) + "x" + std::to_string(record.height) +
              " joined along the width give " + std::to_string(2 * std::int64_t{record.width}) +
              "x" + std::to_string(record.height) + ", and the node gives " +
              std::to_string(record.out_width) + "x" + std::to_string(record.out_height));
  FinishBlock(record.func);
}

void KOVA_QB3340_Loader::BuildReshape(const onnx_node& node) {
  auto& record =
      AppendRecord<S_ReshapeHeader>(node, kReshapeBlock, "S_ReshapeHeader", "Reshape", false);
  ReadInAndOut(node, record, "Reshape");
  // The Reshape record holds up to 5 shape values; a longer list throws through CopyList.
  CopyList(node.shape, node.shape_number, 5, record.shape_dim_num, record.shape, "Reshape",
           "shape_dim_num", "shape");
  FinishBlock(record.func);
}

void KOVA_QB3340_Loader::BuildTranspose(const onnx_node& node) {
  auto& record = AppendRecord<S_TransposeHeader>(node, kTransposeBlock, "S_TransposeHeader",
                                                 "Transpose", false);
  ReadInAndOut(node, record, "Transpose");
  // The permutation uses the same 5-value limit and non-negative rule as Reshape's shape.
  CopyList(node.transpose_perm, node.transpose_perm_number, 5, record.transpose_dim_num,
           record.transpose_perm, "Transpose", "transpose_dim_num", "transpose_perm");
  FinishBlock(record.func);
}

// The record holds one start/end pair along the height and one along the
// width; more would run past it.
void KOVA_QB3340_Loader::BuildSlice(const onnx_node& node) {
  constexpr std::string_view kKind = "Slice";
  auto& record = AppendRecord<S_SliceHeader>(node, kSliceBlock, "S_SliceHeader", kKind, false);
  ReadInputPlane(node, record, kKind, "height");
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  // From 1 to 2 sliced axes pass: at least 1 through AtLeastOne, and at most 2 through the check
  // below.
  record.slice_dim_num = AtLeastOne(node.slice_starts_number, "slice_dim_num", kKind);
  ThrowIf(record.slice_dim_num > 2, WrongText("slice_dim_num", kKind),
          "the record takes one start and end along the height and one along the width, and "
          "the node slices " +
              std::to_string(record.slice_dim_num) + " axes");
  // Index 0 is the height pair and index 1 the width pair, so a slice of one axis copies only the
  // height start and end.
  const std::int32_t starts[2] = {node.slice_start_h, node.slice_start_w};
  const std::int32_t ends[2] = {node.slice_end_h, node.slice_end_w};
  for (std::int32_t i = 0; i < record.slice_dim_num; ++i) {
    record.slice_starts[i] = starts[i];
    record.slice_ends[i] = ends[i];
  }
  FinishBlock(record.func);
}

// Upsample reads its input plane, its output plane, the channel count and a whole repeat factor,
// then lets UpsampleRefusal decide whether the engine can run it.
void KOVA_QB3340_Loader::BuildUpsample(const onnx_node& node) {
  constexpr std::string_view kKind = "Upsample";
  auto& record =
      AppendRecord<S_UpsamleHeader>(node, kUpsampleBlock, "S_UpsamleHeader", kKind, false);
  ReadInputPlane(node, record, kKind, "height");
  record.out_height = AtLeastOne(node.output_height, "height", kKind);
  record.out_width = AtLeastOne(node.output_width, "Out Width", kKind);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  // The repeat factor is the node's scale, stored in the stride field, and it must be at least 1.
  record.stride = AtLeastOne(node.scale, "stride", kKind);
  ThrowIfRefused(UpsampleRefusal(record), kKind,
                 "an upsample repeats each value by a whole factor and its planes must fit the "
                 "engine's slice: " +
                     std::to_string(record.width) + "x" + std::to_string(record.height) + " to " +
                     std::to_string(record.out_width) + "x" + std::to_string(record.out_height) +
                     " by " + std::to_string(record.stride));
  FinishBlock(record.func);
}

}  // namespace kova
