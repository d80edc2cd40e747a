/*
 * Turns a Clip node into a clip function that reads one tensor, keeps its shape and stores the
 * node's bounds.
 */
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertClip(const onnx_node& node, ddr::FuncHeader* base, std::uint8_t*&) {
  auto* header = static_cast<ddr::ClipHeader*>(base);
  CheckInputCount(node, 1);
  FillBase(header, ddr::clip, Operand(node, 0));
  CheckNoActivation(node);
  header->min = node.clip_min;
  header->max = node.clip_max;
  ReplicateToUnits(header->number);
}

}  // namespace kova
