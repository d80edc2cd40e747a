/*
 * Converts a Transpose node. The permutation must use each of channels, height and width once. It
 * is renumbered into the header's axis order, and the output size is read from the producer along
 * the permuted axes.
 */
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertTranspose(const onnx_node& node, ddr::FuncHeader* base,
                                          std::uint8_t*&) {
  auto* header = static_cast<ddr::TransposeHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  const std::int32_t* perm = node.transpose_perm;
  bool valid = true;
  // Every entry must be 0 to 2 and all must differ, so the three form a permutation.
  for (int i = 0; i < 3; ++i) valid = valid && perm[i] >= 0 && perm[i] <= 2;
  valid = valid && perm[0] != perm[1] && perm[0] != perm[2] && perm[1] != perm[2];
  if (!valid) {
    Fail("Invalid transpose values",
         "a Transpose orders channels, height and width (0, 1, 2, each once), and this one gives "
         "[" +
             std::to_string(perm[0]) + ", " + std::to_string(perm[1]) + ", " +
             std::to_string(perm[2]) + "]");
  }

  // The reader numbers the axes channels, height, width (0, 1, 2); the
  // header lists output height, width, channels and numbers the input axes
  // height, width, channels.
  constexpr std::uint32_t kHeaderAxis[3] = {2, 0, 1};
  // The header's output slots run height, width, channels, and so take perm[1], perm[2], perm[0]:
  // perm [0, 2, 1] gives {1, 0, 2}.
  header->transpose[0] = kHeaderAxis[perm[1]];
  header->transpose[1] = kHeaderAxis[perm[2]];
  header->transpose[2] = kHeaderAxis[perm[0]];

  const ddr::FuncHeader* producer = Function(0, input);
  const std::uint32_t sizes[3] = {producer->side_height, producer->side_width, producer->channels};
  // Sizes are indexed in header axis order: with {1, 0, 2} the output is channels c, height w,
  // width h.
  FillShape(header, ddr::transpose, input, sizes[header->transpose[2]], sizes[header->transpose[0]],
            sizes[header->transpose[1]]);
  ReplicateToUnits(header->number);
}

}  // namespace kova
