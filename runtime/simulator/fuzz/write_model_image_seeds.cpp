// Writes the model image fuzzer's seeds: each ONNX file given, compiled for
// the QB5590 family single-unit and multi-unit, as OUTDIR/<name>_<0|1>.bin,
// and for the QB3340 family as OUTDIR/<name>_qb3340.bin, where the family
// runs the network. Links the compiler's back end itself, as the fuzz
// build makes no shared libraries.
//   kova_model_image_seeds OUTDIR MODEL.onnx...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kova_compiler.h"

namespace {

// Writes the compiled image of `onnx`; the compiler's result.
int Compile(std::uint32_t target, bool multi_unit, const std::vector<char>& onnx,
            const std::filesystem::path& destination) {
  std::uint32_t* image = nullptr;
  std::uint32_t words = 0;
  const int result = KOVA_COMPILER_CompileONNX(
      multi_unit, target, onnx.data(), static_cast<std::uint32_t>(onnx.size()), &image, &words);
  if (result != 0) return result;
  std::ofstream(destination, std::ios::binary)
      .write(reinterpret_cast<const char*>(image), std::streamsize{words} * sizeof(std::uint32_t));
  KOVA_COMPILER_FreeModel(target, image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: kova_model_image_seeds OUTDIR MODEL.onnx...\n");
    return 1;
  }
  const std::filesystem::path out = argv[1];
  for (int k = 2; k < argc; ++k) {
    const std::filesystem::path source = argv[k];
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> onnx{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    const std::string name = source.stem().string();
    // Each family runs kinds the other does not: a network is a seed of
    // the families that compile it, and of at least one.
    const bool qb5590 =
        Compile(KOVA_TARGET_BOARD_TYPE_QB5590, false, onnx, out / (name + "_0.bin")) == 0 &&
        Compile(KOVA_TARGET_BOARD_TYPE_QB5590, true, onnx, out / (name + "_1.bin")) == 0;
    const bool qb3340 =
        Compile(KOVA_TARGET_BOARD_TYPE_QB3340, false, onnx, out / (name + "_qb3340.bin")) == 0;
    if (!qb5590 && !qb3340) {
      std::fprintf(stderr, "%s does not compile for either family: %s\n", source.c_str(),
                   KOVA_COMPILER_GetLastError());
      return 1;
    }
  }
  return 0;
}
