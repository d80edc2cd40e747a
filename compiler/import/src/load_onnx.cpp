// Loading an ONNX model: parse, check, infer shapes, translate.

#include <onnx/checker.h>
#include <onnx/defs/schema.h>
#include <onnx/shape_inference/implementation.h>

#include <exception>
#include <limits>
#include <string>

#include "istreambuf.h"
#include "onnx_class.h"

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
    onnx::checker::check_model(model);
    onnx::shape_inference::InferShapes(model, onnx::OpSchemaRegistry::Instance(),
                                       onnx::ShapeInferenceOptions(false, 0, false));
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

  // The translation of the graph into records is not built yet.
  message += "ERROR: Model translation is not available.";
  return READER_MODEL_ERROR;
}
