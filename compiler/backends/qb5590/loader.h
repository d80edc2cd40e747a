#pragma once

#include <cstdint>
#include <string>

#include "src/compile_call.h"

namespace kova {

// The QB5590 back-end: compiles a source model into a CRC-guarded image of a
// cluster's model memory.
class KOVA_QB5590_Loader {
 public:
  // Every failure inside the back-end: a tagKOVA_COMPILER_RESULT code and
  // the text that becomes the family's error text.
  class Exc : public CompileFailure {
   public:
    using CompileFailure::CompileFailure;
  };

  // Results are tagKOVA_COMPILER_RESULT codes. dst and dst_size are written
  // only on success; the caller's *dst is never freed.
  static int CompileONNX(bool use_multi_unit, const void* model, std::uint32_t size,
                         std::uint32_t** dst, std::uint32_t* dst_size);
  static int CompileDarkNet(bool use_multi_unit, const void* cfg, std::uint32_t cfg_size,
                            const void* weights, std::uint32_t weights_size, std::uint32_t** dst,
                            std::uint32_t* dst_size);
  // Empties the family's error text, then frees the model.
  static int FreeModel(void* model);
  static const char* GetLastError();
  // The family's process-wide error text, for publication by reference.
  static const std::string& LastErrorText();

  // Builds the image of the model loaded in the reader; throws Exc.
  void Build(std::int32_t reader, bool use_multi_unit, std::uint32_t** dst,
             std::uint32_t* dst_size);

 private:
  // Set empty at the start of Build; becomes the error text on success.
  std::string message;
};

}  // namespace kova
