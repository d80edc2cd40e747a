/*
 * Runs one compile call of the QB3340 back-end. Compile checks the arguments, creates a reader and
 * hands the rest to CompileLoaded. CompileLoaded loads the source, DarkNet when a weights pointer
 * is given and ONNX otherwise, feeds every node in index order to a fresh KOVA_QB3340_Loader and
 * writes the image. Every failure throws CompileFailure carrying a code. RunCompileCall gets the
 * lambda and the shared error text, and Compile returns its code after destroying the reader.
 */
#include "onnx_reader.h"
#include "qb3340/loader.h"
#include "refusal_tail.h"
#include "src/compile_call.h"
#include "src/model_buffer.h"

namespace kova {
namespace {

// A function-local static: one error string for the whole process, shared by every compile call
// and read back by GetLastError and LastErrorText.
std::string& QB3340ErrorText() {
  static std::string text;
  return text;
}

void FailIf(bool condition, int code, const std::string& text) {
  if (condition) throw CompileFailure(code, text);
}

// Loads the source into the reader and compiles its nodes; throws
// CompileFailure.
void CompileLoaded(std::int32_t reader, const void* model, std::uint32_t size, const void* weights,
                   std::uint32_t weights_size, std::uint32_t** dst, std::uint32_t* dst_size) {
  const std::int32_t loaded =
      weights != nullptr ? onnx_reader::LoadDarkNet(reader, model, size, weights, weights_size)
                         : onnx_reader::LoadEx(reader, model, size);
  // Code 2: the source did not load, and the reader's own text is the message.
  FailIf(loaded != 0, 2, onnx_reader::GetErrorText(reader));
  // The reader replaces a transposed convolution by layers this engine
  // cannot chain (a Reshape of a Transpose): refused here, by its name.
  const std::string conv_transpose = onnx_reader::GetReplacedConvTranspose(reader);
  if (!conv_transpose.empty()) {
    std::string text = "Unsupported layer ConvTranspose for the QB3340 family";
    AppendRefusalTail(text, conv_transpose,
                      "the QB3340 compiler builds no transposed convolution; the QB5590 family "
                      "runs the 2x2 stride-2 form");
    throw CompileFailure(4, text);
  }
  KOVA_QB3340_Loader compiler;
  const std::int32_t node_count = onnx_reader::GetNodeCount(reader);
  compiler.Init(node_count);
  onnx_node node;
  for (std::int32_t i = 0; i < node_count; ++i) {
    FailIf(onnx_reader::GetNode(reader, i, &node) != 0, 4, onnx_reader::GetErrorText(reader));
    // A refused node gets its reader origin and the loader's rule appended before the code-4
    // failure.
    if (!compiler.AddLayer(node)) {
      std::string text = compiler.GetErrorText();
      AppendRefusalTail(text, onnx_reader::GetNodeOrigin(reader, i), compiler.RefusalRule());
      throw CompileFailure(4, text);
    }
  }
  if (!compiler.MakeTZMemoryImage(dst, dst_size)) {
    std::string text = compiler.GetErrorText();
    const std::int32_t block = compiler.RefusedBlock();
    // RefusedBlock is -1 when the refusal concerns the whole model, so no node origin is appended
    // then.
    AppendRefusalTail(text, block >= 0 ? onnx_reader::GetNodeOrigin(reader, block) : "",
                      compiler.RefusalRule());
    throw CompileFailure(4, text);
  }
}

}  // namespace

int KOVA_QB3340_Loader::Compile(const void* model, std::uint32_t size, const void* weights,
                                std::uint32_t weights_size, std::uint32_t** dst,
                                std::uint32_t* dst_size) {
  std::int32_t reader = 0;
  const int code = RunCompileCall(QB3340ErrorText(), [&] {
    FailIf(model == nullptr, 3, "Invalid source model pointer");
    FailIf(size == 0, 3, "Invalid source model size");
    FailIf(dst == nullptr, 3, "Invalid destination model pointer");
    FailIf(dst_size == nullptr, 3, "Invalid destination model size");
    // Weights with no size are refused; a null weights pointer selects ONNX whatever weights_size
    // holds.
    FailIf(weights != nullptr && weights_size == 0, 3, "Invalid source weights");
    FailIf(onnx_reader::Create(&reader) != 0, 1, "Not Enough Memory to Create ONNX Parser.");
    CompileLoaded(reader, model, size, weights, weights_size, dst, dst_size);
  });
  // Reached once RunCompileCall has returned its code, so the reader created inside the lambda is
  // destroyed here.
  onnx_reader::Destroy(reader);
  return code;
}

int KOVA_QB3340_Loader::CompileDarkNet(const void* model, std::uint32_t size, const void* weights,
                                       std::uint32_t weights_size, std::uint32_t** dst,
                                       std::uint32_t* dst_size) {
  // Forwards unchanged: the format is chosen by the weights pointer, not by which entry is called.
  return Compile(model, size, weights, weights_size, dst, dst_size);
}

int KOVA_QB3340_Loader::FreeModel(void* model) {
  FreeModelWords(model);
  return 0;
}

const char* KOVA_QB3340_Loader::GetLastError() { return QB3340ErrorText().c_str(); }

const std::string& KOVA_QB3340_Loader::LastErrorText() { return QB3340ErrorText(); }

}  // namespace kova
