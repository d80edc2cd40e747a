#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kova/model_format.h>

#include "onnx_node.h"
#include "qb5590/constant_writes.h"
#include "qb5590/memory_planner.h"
#include "qb5590/tensor_areas.h"
#include "qb5590/unit_models.h"
#include "src/compile_call.h"

namespace kova {

namespace qb5590 {
class NodeSource;
}  // namespace qb5590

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

  KOVA_QB5590_Loader();
  KOVA_QB5590_Loader(const KOVA_QB5590_Loader&) = delete;
  KOVA_QB5590_Loader& operator=(const KOVA_QB5590_Loader&) = delete;
  ~KOVA_QB5590_Loader();

  // Builds the image of the model loaded in the reader; throws Exc.
  void Build(std::int32_t reader, bool use_multi_unit, std::uint32_t** dst,
             std::uint32_t* dst_size);
  // The same from the network description and the node records themselves,
  // wherever they come from. The image is allocated with AllocateModelWords.
  void BuildFromNodes(const network_info& info, qb5590::NodeSource& nodes, bool use_multi_unit,
                      std::uint32_t** dst, std::uint32_t* dst_size);

  // Node-message form of a failure tied to a function; number -1 gives the
  // reason alone.
  static void ThrowIf(bool condition, int code, const std::string& reason, const char* kind,
                      std::int64_t number, const std::string& rule = "");
  // The failure again, its text followed by the node's origin and its rule.
  [[noreturn]] static void ThrowNamingNode(const Exc& failure, const std::string& origin);
  // Exc with the reader's own message text.
  static void ThrowReaderErrorIf(std::int32_t reader, bool condition, int code);

 private:
  using Converter = void (KOVA_QB5590_Loader::*)(const onnx_node& node, ddr::FuncHeader* header,
                                                 std::uint8_t*& next_free);
  // A node kind the back end has a function for: the function's kind
  // (whose row in kova/function_kinds.h gives its header size and operands),
  // the converter that writes its header, and the kind its node messages
  // name (an upsample is converted, and named, as a resize; a kind the
  // reader gives no name to is named here all the same).
  struct ConverterEntry {
    std::int32_t layer_type;
    ddr::FunctionType type;
    Converter convert;
    const char* name;
  };
  static const ConverterEntry* FindConverter(std::int32_t layer_type);

  // BuildFromNodes' steps; their refusals come out without the rule's tail
  // where no node is named.
  void BuildSteps(const network_info& info, qb5590::NodeSource& nodes, bool use_multi_unit,
                  std::uint32_t** dst, std::uint32_t* dst_size);
  std::uint32_t SizeFunctionHeaders(qb5590::NodeSource& nodes, const network_info& info);
  void FillInitialization(std::uint32_t number, const network_input_shape& shape);
  void ConvertNode(const onnx_node& node, std::uint32_t number, std::uint8_t*& next_free);
  // Throws "Model is too big" when end lies past unit 0's window.
  void CheckWithinWindow(const std::uint8_t* end) const;
  // The same; otherwise makes the bytes up to end part of the image.
  void CheckModelSize(const std::uint8_t* end);

  // Converters, one per node kind or family of kinds (one file each).
  void ConvertBinary(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertClip(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertConcatenation(const onnx_node& node, ddr::FuncHeader* header,
                            std::uint8_t*& next_free);
  void ConvertConvolution(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertDense(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  // Every one-operand kind without parameters of its own; abs and sigmoid
  // keep converters by their own names, which are this one.
  void ConvertElementWise(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertAbs(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free) {
    ConvertElementWise(node, header, next_free);
  }
  void ConvertSigmoid(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free) {
    ConvertElementWise(node, header, next_free);
  }
  void ConvertFlatten(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertGlobalAveragePooling(const onnx_node& node, ddr::FuncHeader* header,
                                   std::uint8_t*& next_free);
  void ConvertPooling(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertReshape(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertResize(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertScale(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertSlice(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertTranspose(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);
  void ConvertUpsample(const onnx_node& node, ddr::FuncHeader* header, std::uint8_t*& next_free);

  // Steps the converters share.
  // The rule, where given, says in words which value breaks what.
  void Fail(const std::string& reason, const std::string& rule = "") const;
  void FailIf(bool condition, const char* reason, const std::string& rule = "") const;
  void CheckInputCount(const onnx_node& node, std::int32_t expected) const;
  // The function number of operand i; refuses operands that are not yet
  // computed or name no model input.
  std::uint32_t Operand(const onnx_node& node, std::int32_t i) const;
  // Refuses, in multi-unit mode, a dense result as an operand of a kind
  // that reads only its own unit's copy: a dense layer's channels are split
  // between the units.
  void FailIfDenseOperand(const ddr::FuncHeader* header) const;
  void CheckNoActivation(const onnx_node& node) const;
  // relu_multiplier of the activation; prelu only where the kind carries
  // its slopes.
  float ReluMultiplier(const onnx_node& node, bool has_prelus) const;
  // Base fill: shape and buffer of an element-wise result of the producer.
  void FillShape(ddr::FuncHeader* header, ddr::FunctionType type, std::uint32_t input,
                 std::uint64_t channels, std::uint64_t side_height, std::uint64_t side_width) const;
  void FillBase(ddr::FuncHeader* header, ddr::FunctionType type, std::uint32_t input) const;
  void FillKernelHeader(const onnx_node& node, ddr::KernelFuncHeader* header,
                        const char* width_reason, const char* height_reason);
  // Biases and batch-normalisation arrays of a weighted function: one value
  // per output channel.
  void CheckBiasAndNormalisation(const onnx_node& node, std::uint32_t outputs) const;
  // Refuses a derived size that the model's own shape inference contradicts.
  void CheckOutputSize(const onnx_node& node, const ddr::FuncHeader* header) const;
  // Reserves a constant block of floats at next_free and returns it; the
  // block is not part of the image until its writer runs.
  float* TakeConstants(std::uint8_t*& next_free, std::uint64_t floats);
  // Keeps `write`, which fills the constant blocks reserved below `end`,
  // for when the whole window is planned (qb5590::WriteConstants).
  void WriteConstantsLater(const std::uint8_t* end, std::function<void()> write);
  // Refuses PReLU slopes that are not one shared or one per channel.
  void CheckSlopes(const onnx_node& node, std::uint32_t count) const;
  // PReLU slopes of `count` channels, padded with zeros to `padded`.
  static void WriteSlopes(const onnx_node& node, std::uint32_t count, float* destination,
                          std::uint32_t padded);
  void GiveProducerMargins(std::uint32_t producer, std::uint32_t right, std::uint32_t bottom,
                           std::uint32_t left, std::uint32_t top);

  // Planning and assembly.
  void ReplicateToUnits(std::uint32_t number);
  void ComputeSeams();
  void PlanTensorMemory(std::uint8_t* base);
  bool InitLiveness(std::uint8_t* base, std::uint64_t capacity);
  std::uint64_t FunctionAreaSize(std::uint32_t number, std::uint64_t* output_copy_offset) const;
  std::uint64_t TotalAreaSize() const;
  std::uint8_t* AllocateArea(std::uint64_t words);
  void FillTensorTables();
  void RelocateAddresses();
  void MakeMemoryImage(std::uint32_t** dst, std::uint32_t* dst_size);

  ddr::FuncHeader* Function(std::uint32_t unit, std::uint32_t number) const {
    return units->Function(unit, number);
  }
  std::uint32_t Units() const { return units->count(); }

  // Set empty at the start of Build; becomes the error text on success.
  std::string message;

  // Every unit's window and model header, from the start of Build.
  std::optional<qb5590::UnitModels> units;
  std::uint32_t input_count = 0;
  std::uint32_t largest_kernel_height = 0;
  std::uint32_t largest_stride_height = 0;

  qb5590::ConstantWrites constants;

  // The function being converted, for node messages.
  const char* current_kind = "";
  std::uint32_t current_number = 0;

  // Planner state: the tensor area's start, the buffers' lives, the
  // function being placed.
  std::uint8_t* plan_base = nullptr;
  qb5590::BufferLives lives;
  std::uint32_t current = 0;
  std::optional<qb5590::MemoryPlanner> planner;
};

}  // namespace kova
