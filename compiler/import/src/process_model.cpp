// Translating a checked model into the reader's record lists.

#include <string>

#include "onnx_class.h"
#include "passes/graph_passes.h"
#include "passes/record_list_passes.h"

namespace {

constexpr std::int64_t kSupportedIrVersion = 6;
constexpr std::int64_t kSupportedOpsetVersion = 7;

}  // namespace

std::int32_t onnx_class::ProcessModel() {
  Init();
  if (model.has_ir_version()) {
    ir_version = model.ir_version();
    if (ir_version > kSupportedIrVersion) {
      message.Append("Warning: Model ONNX IR Version is " + std::to_string(ir_version) +
                     ". Supported ONNX IR Version 6.");
    }
  }
  if (model.has_producer_name()) producer_name = model.producer_name();
  if (model.has_producer_version()) producer_version = model.producer_version();
  if (model.opset_import_size() > 0 && model.opset_import(0).has_version()) {
    opset_version = model.opset_import(0).version();
    if (opset_version > kSupportedOpsetVersion) {
      message.Append("Warning: Model ONNX Opset Version is " + std::to_string(opset_version) +
                     ". Supported ONNX Opset Version 7.");
    }
  }
  if (!model.has_graph()) {
    message.Replace("ERROR: No network structure found.");
    return READER_MODEL_ERROR;
  }
  graph_node_count = model.graph().node_size();

  // The whole call tree, in the order it runs (the lists: onnx_node.h):
  //
  //   CalculateTensorDims    declared shapes and network_info (CollectTensorDims),
  //                          linked work records (CreateNodes), attributes
  //                          into records (GetNodeParams, ApplyNodeParams)
  //   CalculateLocalNodes    plane sizes and layer kind of each work record
  //   CalculateClipNode      Clip bounds
  //   MergeNodes             folds into neighbours, one fold per kind (passes/merge)
  //   LeaveOutUndeclaredEnds records that reach no declared output
  //   KeptRecords            which work records the validated list keeps
  //   PlaceInnerReshapes     PlaceChannelShuffle, then Reshapes read in ONNX order
  //   PlaceInnerTransposes   Transposes that move values
  //   ValidateNodes          the validated list, linked past dropped records
  //   MarkNetworkOutputs
  //   CalculateWeights       per validated record: FuseNode (MatchFolds), then
  //                          the operator's constants (ReadElementWiseConstants,
  //                          ReadSliceInputs, ReadResizeInputs, PlaceMatrixConcat,
  //                          ReadLstmInputs, ReadLayerWeights), then
  //                          FoldStandaloneBatchNorm and ExpandScalar
  //   ComposeConvTranspose   the final list (ComposeFinalList, or ComposeConvTransposeList
  //                          with decomposeConvTranspose for each ConvTranspose)
  //   ExpandReshapes         ExpandReshape for each kept Reshape
  //   LabelNetworkResult
  //
  // A failing step's text ends the message.
  struct step {
    std::int32_t (*run)(onnx_class&);
    const char* failure;
  };
  static constexpr step kSteps[] = {
      {[](onnx_class& r) { return r.CalculateTensorDims(); }, "Unable to calculate tensor dims."},
      {[](onnx_class& r) { return r.CalculateLocalNodes(); }, "Unable to calculate local nodes."},
      {[](onnx_class& r) { return r.CalculateClipNode(); }, "Unable to calculate clip node."},
      {[](onnx_class& r) { return r.MergeNodes(); },
       "Node validation error. Unable to validate nodes."},
      {[](onnx_class& r) {
         LeaveOutUndeclaredEnds(r.lists.work_nodes, r.graph);
         r.lists.keep_flags = KeptRecords(r.lists.work_nodes);
         return std::int32_t{READER_OK};
       },
       ""},
      {[](onnx_class& r) { return PlaceInnerReshapes(r.lists, r.graph, r.shapes, r.message); },
       "Unable to validate nodes."},
      {[](onnx_class& r) { return PlaceInnerTransposes(r.lists, r.graph, r.shapes, r.message); },
       "Unable to validate nodes."},
      {[](onnx_class& r) { return r.ValidateNodes(); }, "Unable to validate nodes."},
      {[](onnx_class& r) {
         MarkNetworkOutputs(r.lists.validated_nodes);
         return std::int32_t{READER_OK};
       },
       ""},
      {[](onnx_class& r) {
         for (std::size_t row = 0; row < r.lists.validated_nodes.size(); ++row) {
           const std::int32_t result = r.CalculateWeights(static_cast<std::int32_t>(row));
           if (result != READER_OK) return result;
         }
         return std::int32_t{READER_OK};
       },
       "Unable to calculate weights."},
      {[](onnx_class& r) { return r.ComposeConvTranspose(); },
       "Unable to compose ConvTranspose node."},
      {[](onnx_class& r) {
         ExpandReshapes(r.lists);
         return std::int32_t{READER_OK};
       },
       ""},
      {[](onnx_class& r) {
         LabelNetworkResult(r.lists.final_nodes);
         return std::int32_t{READER_OK};
       },
       ""},
  };
  for (const step& s : kSteps) {
    if (const std::int32_t result = s.run(*this); result != READER_OK) {
      message.Append(s.failure);
      return result;
    }
  }
  return READER_OK;
}
