/*
 * Public entry points that compile an ONNX model, or a DarkNet config and its weights, into a
 * QB5590 image. Each one checks its arguments in a lambda and hands Compile a lambda that loads
 * the source. Compile creates a reader, runs both lambdas, builds with a fresh loader and hands
 * out the image, all inside RunCompileCall, and destroys the reader afterwards. Failure text lives
 * in one function-local static string. GetLastError and LastErrorText read that string, and a
 * successful compile or FreeModel clears it.
 */
#include <functional>

#include "onnx_reader.h"
#include "qb5590/loader.h"
#include "refusal_tail.h"
#include "src/model_buffer.h"

namespace kova {
namespace {

// A function-local static, built on first use and shared by every call, so the pointer
// GetLastError returns reflects the text only until it next changes.
std::string& QB5590ErrorText() {
  static std::string text;
  return text;
}

using Exc = KOVA_QB5590_Loader::Exc;

// Argument errors use code 3; reader creation and source loading use 1 and 2.
void ThrowArgumentIf(bool condition, const char* reason) {
  if (condition) throw Exc(3, reason);
}

// The steps both source formats share: check the arguments, create a
// reader, load the source, build, hand out the image.
int Compile(bool use_multi_unit, std::uint32_t** dst, std::uint32_t* dst_size,
            const std::function<void()>& check_arguments,
            const std::function<void(std::int32_t reader)>& load) {
  // reader stays 0 when the arguments fail before Create; Destroy runs after RunCompileCall
  // returns its code.
  std::int32_t reader = 0;
  const int code = RunCompileCall(QB5590ErrorText(), [&] {
    check_arguments();
    if (onnx_reader::Create(&reader) != 0) throw Exc(1, "Fail to create ONNX reader");
    load(reader);
    KOVA_QB5590_Loader loader;
    std::uint32_t* image = nullptr;
    std::uint32_t image_size = 0;
    loader.Build(reader, use_multi_unit, &image, &image_size);
    *dst = image;
    *dst_size = image_size;
    // The error text is cleared only on success.
    QB5590ErrorText().clear();
  });
  onnx_reader::Destroy(reader);
  return code;
}

}  // namespace

int KOVA_QB5590_Loader::CompileONNX(bool use_multi_unit, const void* model, std::uint32_t size,
                                    std::uint32_t** dst, std::uint32_t* dst_size) {
  const auto check_arguments = [&] {
    ThrowArgumentIf(model == nullptr, "Invalid source model pointer");
    ThrowArgumentIf(size == 0, "Invalid source model size");
    ThrowArgumentIf(dst == nullptr, "Invalid destination model pointer");
    ThrowArgumentIf(dst_size == nullptr, "Invalid destination model size");
  };
  return Compile(use_multi_unit, dst, dst_size, check_arguments, [&](std::int32_t reader) {
    if (onnx_reader::LoadEx(reader, model, size) != 0) {
      throw Exc(2, onnx_reader::GetErrorText(reader));
    }
  });
}

int KOVA_QB5590_Loader::CompileDarkNet(bool use_multi_unit, const void* cfg, std::uint32_t cfg_size,
                                       const void* weights, std::uint32_t weights_size,
                                       std::uint32_t** dst, std::uint32_t* dst_size) {
  const auto check_arguments = [&] {
    ThrowArgumentIf(cfg == nullptr, "Invalid source model pointer");
    ThrowArgumentIf(cfg_size == 0, "Invalid source model size");
    ThrowArgumentIf(weights == nullptr, "Invalid source weights pointer");
    ThrowArgumentIf(weights_size == 0, "Invalid source weights size");
    ThrowArgumentIf(dst == nullptr, "Invalid destination model pointer");
    ThrowArgumentIf(dst_size == nullptr, "Invalid destination model size");
  };
  return Compile(use_multi_unit, dst, dst_size, check_arguments, [&](std::int32_t reader) {
    if (onnx_reader::LoadDarkNet(reader, cfg, cfg_size, weights, weights_size) != 0) {
      std::string text = "Fail to load source model";
      // A DarkNet load failure appends the reader's refusal tail with no rule.
      AppendRefusalTail(text, onnx_reader::GetRefusalTail(reader), "");
      throw Exc(2, text);
    }
  });
}

// Always returns 0.
int KOVA_QB5590_Loader::FreeModel(void* model) {
  QB5590ErrorText().clear();
  FreeModelWords(model);
  return 0;
}

const char* KOVA_QB5590_Loader::GetLastError() { return QB5590ErrorText().c_str(); }

const std::string& KOVA_QB5590_Loader::LastErrorText() { return QB5590ErrorText(); }

}  // namespace kova
