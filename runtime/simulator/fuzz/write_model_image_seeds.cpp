// Writes the model image fuzzer's seeds: each ONNX file given, compiled for
// the QB5590 family single-unit and multi-unit, as OUTDIR/<name>_<0|1>.bin.
// Links the compiler's back end itself, as the fuzz build makes no shared
// libraries.
//   kova_model_image_seeds OUTDIR MODEL.onnx...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kova_compiler.h"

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
    for (const bool multi_unit : {false, true}) {
      std::uint32_t* image = nullptr;
      std::uint32_t words = 0;
      const int result =
          KOVA_COMPILER_CompileONNX(multi_unit, KOVA_TARGET_BOARD_TYPE_QB5590, onnx.data(),
                                    static_cast<std::uint32_t>(onnx.size()), &image, &words);
      if (result != 0) {
        std::fprintf(stderr, "%s does not compile (%d)\n", source.c_str(), result);
        return 1;
      }
      const auto name = source.stem().string() + (multi_unit ? "_1.bin" : "_0.bin");
      std::ofstream(out / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(image),
                 std::streamsize{words} * sizeof(std::uint32_t));
      KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB5590, image);
    }
  }
  return 0;
}
