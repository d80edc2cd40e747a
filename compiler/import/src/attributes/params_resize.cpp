// Upsample and Resize: factors and interpolation modes.

#include <cmath>
#include <limits>

#include "attributes/operator_params.h"

namespace {

// Float to int toward zero, kept within the 32-bit range.
std::int32_t TruncateScale(float value) {
  // NaN becomes 0, and values at or beyond the 32-bit limits clamp to them, because casting an
  // out-of-range float to an int is undefined; otherwise the cast truncates toward zero, so 2.9
  // gives 2 and -1.5 gives -1.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Sets field to the zero-based position of word in words, so "linear" in {"nearest", "linear",
// "cubic"} gives 1; a word matching no candidate leaves field unchanged and the record keeps its
// prior value.
void SetFromWord(std::int32_t& field, const std::string& word,
                 std::initializer_list<const char*> words) {
  std::int32_t code = 0;
  for (const char* candidate : words) {
    if (word == candidate) field = code;
    ++code;
  }
}

std::string InterpolationRule(std::string_view op, const std::string& mode) {
  return std::string(op) + " mode '" + mode + "': the kit computes 'nearest' and 'linear'";
}

}  // namespace

// The text layout is the count, then exactly kMaxListValues slots (truncated scales, padded with
// -1), then the mode, which is the order ApplyUpsample reads; scales [1, 1, 2, 2] write 4, then 1,
// 1, 2, 2, then the padding, then the mode.
std::int32_t RenderUpsample(gate_context& context, param_writer& text) {
  std::vector<float> scales;
  std::string mode = "nearest";
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == "scales")
      scales.assign(attribute.floats().begin(), attribute.floats().end());
    if (attribute.name() == "mode" && attribute.has_s()) mode = attribute.s();
  }
  // Checked after the loop, so the last "mode" attribute decides.
  if (mode != "nearest" && mode != "linear") {
    return context.Refuse("ERROR: Unsupported interpolation mode in Upsample layer. ",
                          READER_INVALID_ARGUMENT, InterpolationRule("Upsample", mode));
  }
  // Refused before anything is written, since only kMaxListValues slots follow the count.
  if (scales.size() > kMaxListValues)
    return context.RefuseOperator(READER_MODEL_ERROR, TooManyValuesRule("scales", scales.size()));
  text.Int(static_cast<std::int64_t>(scales.size()));
  // Always writes every slot, so the reader can take a fixed-length layout whatever the count.
  for (std::size_t i = 0; i < kMaxListValues; ++i)
    text.Int(i < scales.size() ? TruncateScale(scales[i]) : -1);
  text.Word(mode);
  return READER_OK;
}

void ApplyUpsample(param_reader& read, record_context& context) {
  onnx_node& record = context.record;
  // Reads 0 when the text holds no count, which sends the factor to the shape branch below.
  const std::int32_t n = read.Int(0);
  std::int32_t scales[kMaxListValues];
  // Every slot is read, used or not, so that the mode word that follows is read from the right
  // place.
  for (std::int32_t& s : scales) s = read.Int(-1);
  const std::string mode = read.Word("nearest");
  // The last given scale is the factor on the last axis: n = 4 with slots 1, 1, 2, 2 gives
  // scales[3] = 2.
  if (n >= 1) {
    record.scale = scales[n - 1];
  } else {
    // Scales given as an input: the factor is what the shapes show.
    const std::vector<std::int32_t> in = context.dims_of(context.Input(0)),
                                    out = context.dims_of(context.Output());
    // Integer ratio of the last output extent to the last input extent, 32 / 16 giving 2; unknown
    // shapes or a zero input extent give 0.
    record.scale = !in.empty() && !out.empty() && in.back() != 0 ? out.back() / in.back() : 0;
  }
  // Only "linear" maps to 1; every other word maps to 0.
  record.upsample_mode = mode == "linear" ? 1 : 0;
  // Always 3, the position of "asymmetric" in the list ApplyResize decodes.
  record.coordinate_transformation_mode = 3;
}

// Writes exclude_outside, mode, nearest_mode and the transformation in the order ApplyResize reads
// them; absent attributes write their defaults.
std::int32_t RenderResize(gate_context& context, param_writer& text) {
  std::int64_t exclude_outside = 0;
  std::string mode = "nearest", nearest_mode = "round_prefer_floor", transformation = "half_pixel";
  for (const auto& attribute : context.node.attribute()) {
    const std::string& name = attribute.name();
    if (name == "exclude_outside" && attribute.has_i()) exclude_outside = attribute.i();
    if (name == "nearest_mode" && attribute.has_s()) nearest_mode = attribute.s();
    if (name == "coordinate_transformation_mode" && attribute.has_s())
      transformation = attribute.s();
    if (name == "mode" && attribute.has_s()) {
      mode = attribute.s();
      // A mode is refused as soon as its attribute is met. nearest_mode and the transformation are
      // passed on unchecked, and a word ApplyResize does not list leaves its record field
      // unchanged.
      if (mode != "nearest" && mode != "linear") {
        return context.Refuse("ERROR: Unsupported interpolation mode in Resize layer. ",
                              READER_INVALID_ARGUMENT, InterpolationRule("Resize", mode));
      }
    }
  }
  // exclude_outside is narrowed from 64 to 32 bits.
  text.Int(static_cast<std::int32_t>(exclude_outside))
      .Word(mode)
      .Word(nearest_mode)
      .Word(transformation);
  return READER_OK;
}

void ApplyResize(param_reader& read, record_context& context) {
  onnx_node& record = context.record;
  record.exclude_outside = read.Int(0);
  // Codes are nearest 0, linear 1 and cubic 2; RenderResize refuses cubic, so its text only ever
  // carries 0 or 1.
  SetFromWord(record.resize_mode, read.Word("nearest"), {"nearest", "linear", "cubic"});
  // Codes 0 to 3 in the order listed.
  SetFromWord(record.nearest_mode, read.Word("round_prefer_floor"),
              {"round_prefer_floor", "round_prefer_ceil", "floor", "ceil"});
  // Codes 0 to 4, so "asymmetric" is 3, the value ApplyUpsample fixes.
  SetFromWord(
      record.coordinate_transformation_mode, read.Word("half_pixel"),
      {"half_pixel", "pytorch_half_pixel", "align_corners", "asymmetric", "tf_crop_and_resize"});
}
