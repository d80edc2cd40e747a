// Loading an ONNX model: parse, check, infer shapes, translate.

#include <onnx/checker.h>

#include <exception>
#include <limits>
#include <string>

#include "onnx_class.h"
#include "reading/constant_values.h"
#include "reading/graph_checks.h"
#include "reading/guarded_shape_inference.h"
#include "reading/istreambuf.h"
#include "reading/node_attribute_check.h"
#include "reading/tensor_data_check.h"

namespace {

constexpr char kParseFailed[] = "ERROR: Failed to read the onnx model file.";
constexpr std::int64_t kSupportedIrVersion = 6;
constexpr std::int64_t kSupportedOpsetVersion = 7;

}  // namespace

std::int32_t onnx_class::LoadEx(const void* bytes, std::uint32_t size) {
  try {
    // The stream counts in signed 32 bits; a larger buffer would wrap.
    if (size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      Init();
      message = kParseFailed;
      return READER_MODEL_ERROR;
    }
    // Reset first, so no record of an earlier load points into the model
    // that parsing is about to clear.
    Init();
    onnx_reader::istreambuf stream(bytes, static_cast<std::int32_t>(size));
    if (!model.ParseFromIstream(&stream)) {
      message = kParseFailed;
      return READER_MODEL_ERROR;
    }
    // onnx's checker and shape inference trust these fields.
    CheckTensorData(model);
    CheckNodeAttributes(model);
    if (model.has_graph()) {
      CheckGraphNames(model.graph());
      CheckDeclaredDims(model.graph());
    }
    onnx::checker::check_model(model);
    if (const std::string refused = InferShapesRefusingRankMismatches(model); !refused.empty()) {
      message += "ERROR: Unsupported model layer " + refused + ".";
      message += " LoadEx() error. ";
      return READER_MODEL_ERROR;
    }
    if (model.has_graph()) {
      // Inferred shapes too must fit the records.
      CheckDeclaredDims(model.graph());
      StoreConstantValuesAsTensors(*model.mutable_graph());
    }
    const std::int32_t result = ProcessModel();
    if (result != READER_OK) {
      message += " LoadEx() error. ";
      return result;
    }
    return READER_OK;
  } catch (const std::exception& error) {
    message += "Error in onnx_class Load().";
    message += error.what();
    return READER_MODEL_ERROR;
  }
}

std::int32_t onnx_class::ProcessModel() {
  Init();
  if (model.has_ir_version()) {
    ir_version = model.ir_version();
    if (ir_version > kSupportedIrVersion) {
      message += "Warning: Model ONNX IR Version is " + std::to_string(ir_version) +
                 ". Supported ONNX IR Version 6.";
    }
  }
  if (model.has_producer_name()) producer_name = model.producer_name();
  if (model.has_producer_version()) producer_version = model.producer_version();
  if (model.opset_import_size() > 0 && model.opset_import(0).has_version()) {
    opset_version = model.opset_import(0).version();
    if (opset_version > kSupportedOpsetVersion) {
      message += "Warning: Model ONNX Opset Version is " + std::to_string(opset_version) +
                 ". Supported ONNX Opset Version 7.";
    }
  }
  if (!model.has_graph()) {
    message = "ERROR: No network structure found.";
    return READER_MODEL_ERROR;
  }
  graph_node_count = model.graph().node_size();

  struct step {
    std::int32_t (onnx_class::*run)();
    const char* failure;
  };
  static constexpr step kSteps[] = {
      {&onnx_class::CalculateTensorDims, "Unable to calculate tensor dims."},
      {&onnx_class::CalculateLocalNodes, "Unable to calculate local nodes."},
      {&onnx_class::CalculateClipNode, "Unable to calculate clip node."},
      {&onnx_class::ValidateNodes, "Unable to validate nodes."},
  };
  for (const step& s : kSteps) {
    if (const std::int32_t result = (this->*s.run)(); result != READER_OK) {
      message += s.failure;
      return result;
    }
  }
  for (std::size_t row = 0; row < validated_nodes.size(); ++row) {
    if (validated_nodes[row].outputs_number == 0) validated_nodes[row].is_output = 1;
    if (const std::int32_t result = CalculateWeights(static_cast<std::int32_t>(row)); result != READER_OK) {
      message += "Unable to calculate weights.";
      return result;
    }
  }
  if (const std::int32_t result = ComposeConvTranspose(); result != READER_OK) {
    message += "Unable to compose ConvTranspose node.";
    return result;
  }
  if (!final_nodes.empty()) final_nodes.back().label_dim = final_nodes.back().output_channels;
  return READER_OK;
}
