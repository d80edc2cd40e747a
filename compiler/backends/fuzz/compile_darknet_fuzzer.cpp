// libFuzzer target: any bytes as a DarkNet configuration, with one fixed
// weights buffer, through the exported compile call for both board
// families, single-unit and multi-unit. A configuration that cannot be
// compiled must end in a result code and a text, never a crash or a
// sanitizer report.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kova_compiler.h"

namespace {

// Version 0.2 (an 8-byte image count), then 1 MiB of small values: enough
// for the small networks a mutation makes, too little for the large ones,
// so both the compile and the short-weights refusal are reached.
const std::vector<std::uint8_t>& Weights() {
  static const std::vector<std::uint8_t> weights = [] {
    std::vector<std::uint8_t> bytes(20 + (1u << 20));
    const std::int32_t header[3] = {0, 2, 0};
    std::memcpy(bytes.data(), header, sizeof header);
    for (std::size_t i = 20; i + 4 <= bytes.size(); i += 4) {
      const float value = 0.125f * static_cast<float>(i / 4 % 7) - 0.25f;
      std::memcpy(&bytes[i], &value, sizeof value);
    }
    return bytes;
  }();
  return weights;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The size picks the target, so every input keeps all its bytes as the
  // configuration.
  const int board_type = static_cast<int>(size % 2);
  const int use_multi_unit = static_cast<int>(size / 2 % 2);
  const std::vector<std::uint8_t>& weights = Weights();
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  const int result = KOVA_COMPILER_CompileDarkNet(
      use_multi_unit, board_type, data, static_cast<std::uint32_t>(size), weights.data(),
      static_cast<std::uint32_t>(weights.size()), &model, &words);
  if (result == KOVA_COMPILER_RESULT_OK) KOVA_COMPILER_FreeModel(board_type, model);
  // The text of a failure must be readable to its end.
  static volatile std::size_t text_length;
  text_length = std::strlen(KOVA_COMPILER_GetLastError());
  return 0;
}
