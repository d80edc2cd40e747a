#pragma once

#include <cstdint>
#include <string>

namespace kova {

// The QB3340 back-end: compiles a source model into a block-header image.
class KOVA_QB3340_Loader {
 public:
  // Codes: 0 compiled; 1 reader not created; 2 source not loaded; 3 bad
  // argument; 4 model not compilable. A non-null weights pointer selects
  // DarkNet, a null one ONNX. dst and dst_size are written only on success.
  static int Compile(const void* model, std::uint32_t size, const void* weights,
                     std::uint32_t weights_size, std::uint32_t** dst, std::uint32_t* dst_size);
  static int CompileDarkNet(const void* model, std::uint32_t size, const void* weights,
                            std::uint32_t weights_size, std::uint32_t** dst,
                            std::uint32_t* dst_size);
  static int FreeModel(void* model);
  static const char* GetLastError();
  // The family's process-wide error text, for publication by reference.
  static const std::string& LastErrorText();
};

}  // namespace kova
