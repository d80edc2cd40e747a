#include <initializer_list>
#include <string>

#include "qb5590/loader.h"

namespace kova {
namespace {

// The cluster repeats each value f times along both axes. Other roundings
// of the source position pick a neighbour for some outputs.
bool NearestReplicates(std::int32_t coordinates, std::int32_t nearest_mode, std::int64_t f) {
  constexpr std::int32_t kHalfPixel = 0, kPytorchHalfPixel = 1, kAsymmetric = 3;
  constexpr std::int32_t kRoundPreferFloor = 0, kRoundPreferCeil = 1, kFloor = 2;
  // Half-pixel sources lie within half a pixel of the value repeated,
  // never on the half.
  if (coordinates == kHalfPixel || coordinates == kPytorchHalfPixel) {
    return nearest_mode == kRoundPreferFloor || nearest_mode == kRoundPreferCeil;
  }
  // Asymmetric sources lie up to (f - 1) / f past it: only a rounding down
  // keeps them there, and rounding half down does for f = 2.
  if (coordinates == kAsymmetric) {
    return nearest_mode == kFloor || (nearest_mode == kRoundPreferFloor && f == 2);
  }
  return false;
}

// The record's codes as the model names them.
std::string CodeName(std::int32_t code, std::initializer_list<const char*> names) {
  if (code >= 0 && code < static_cast<std::int32_t>(names.size())) return names.begin()[code];
  return "code " + std::to_string(code);
}

std::string CoordinatesName(std::int32_t code) {
  return CodeName(code, {"half_pixel", "pytorch_half_pixel", "align_corners", "asymmetric",
                         "tf_crop_and_resize"});
}

}  // namespace

void KOVA_QB5590_Loader::ConvertResize(const onnx_node& node, ddr::FuncHeader* base,
                                       std::uint8_t*&) {
  auto* header = static_cast<ddr::ResizeHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  const ddr::FuncHeader* producer = Function(0, input);
  const std::int64_t h = producer->side_height;
  const std::int64_t w = producer->side_width;
  const std::int64_t fh = node.resize_height / h;
  const std::int64_t fw = node.resize_width / w;
  FailIf(node.resize_mode == 2, "Invalid resize mode",
         "the QB5590 resizes 'nearest' and 'linear', and this one is 'cubic'");
  const bool linear = node.resize_mode == 1;
  const std::int32_t coordinates = node.coordinate_transformation_mode;
  FailIf(linear && coordinates != 0 && coordinates != 3, "Invalid coordinate transformation mode",
         "linear resizing takes coordinate_transformation_mode 'half_pixel' or 'asymmetric', "
         "and this one is '" +
             CoordinatesName(coordinates) + "'");
  const bool half_pixel = linear && coordinates == 0;
  const std::int64_t f = fh;
  bool valid = fh == fw && f * h == node.resize_height && f * w == node.resize_width && f > 1;
  // The cluster runs one doubling pass for half-pixel coordinates.
  if (linear) valid = valid && f == 2;
  if (!valid) {
    Fail("Invalid resize scale factor",
         "the QB5590 resizes by one whole factor above 1 along both axes" +
             std::string(linear ? " (2 for linear)" : "") + ": " + std::to_string(w) + "x" +
             std::to_string(h) + " to " + std::to_string(node.resize_width) + "x" +
             std::to_string(node.resize_height) +
             (node.resize_width < 1 || node.resize_height < 1
                  ? ", a size the graph computes from shapes, which the kit does not fold: give "
                    "the sizes or scales as constants"
                  : ""));
  }
  FailIf(!linear && !NearestReplicates(coordinates, node.nearest_mode, f), "Invalid nearest mode",
         "nearest resizing repeats each value: with 'half_pixel' or 'pytorch_half_pixel' "
         "coordinates nearest_mode 'round_prefer_floor' or 'round_prefer_ceil', with "
         "'asymmetric' ones 'floor' (or 'round_prefer_floor' for a factor of 2); this one has '" +
             CoordinatesName(coordinates) + "' and '" +
             CodeName(node.nearest_mode,
                      {"round_prefer_floor", "round_prefer_ceil", "floor", "ceil"}) +
             "', factor " + std::to_string(f));

  FillShape(header, ddr::resize, input, producer->channels, node.resize_height, node.resize_width);
  CheckOutputSize(node, header);
  header->scale_factor = static_cast<std::uint32_t>(f);
  header->mode = !linear      ? ddr::ResizeHeader::MODE_NEAREST
                 : half_pixel ? ddr::ResizeHeader::MODE_LINEAR_HALF_PIXEL
                              : ddr::ResizeHeader::MODE_LINEAR_ASYMMETRIC;
  if (linear && !half_pixel) {
    header->substrate_width = header->side_width + 1;
    header->substrate_height = header->height + 1;
  }
  if (linear) {
    // Interpolation reads one column and one row past the input; half-pixel
    // coordinates also one before it.
    const std::uint32_t before = half_pixel ? 1 : 0;
    GiveProducerMargins(input, 1, 1, before, before);
  }
  ReplicateToUnits(header->number);
}

}  // namespace kova
