// Loading an ONNX model: parse, check, infer shapes, then translate
// (ProcessModel).

#include <onnx/checker.h>

#include <exception>
#include <limits>
#include <string>

#include "onnx_class.h"
#include "reading/checker_refusal.h"
#include "reading/constant_values.h"
#include "reading/graph_checks.h"
#include "reading/guarded_shape_inference.h"
#include "reading/model_refusal.h"
#include "reading/node_attribute_check.h"
#include "reading/tensor_data_check.h"

namespace {

constexpr char kParseFailed[] = "ERROR: Failed to read the onnx model file.";

// As onnx's checker refuses a newer model, with what it can read.
void CheckIrVersion(const onnx::ModelProto& model) {
  if (model.ir_version() > onnx::IR_VERSION) {
    throw model_refusal("Your model ir_version is higher than the checker's.", "",
                        "the whole model: the kit reads ONNX IR versions up to " +
                            std::to_string(onnx::IR_VERSION) + ", and this one is " +
                            std::to_string(model.ir_version()));
  }
}

}  // namespace

std::int32_t onnx_class::LoadEx(const void* bytes, std::uint32_t size) {
  try {
    // The parser counts in signed 32 bits; a larger buffer would wrap.
    if (size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      Init();
      message.Replace(kParseFailed);
      return READER_MODEL_ERROR;
    }
    // Reset first, so no record of an earlier load points into the model
    // that parsing is about to clear.
    Init();
    // Parsed from the caller's bytes as one flat buffer, each tensor's
    // raw_data is allocated once at its final size; through a stream of
    // chunks the parser grows tensors over 50 MB by doubling, holding them
    // twice for a moment.
    if (!model.ParseFromArray(bytes, static_cast<int>(size))) {
      message.Replace(kParseFailed);
      return READER_MODEL_ERROR;
    }
    // onnx's checker and shape inference trust these fields.
    CheckTensorData(model);
    CheckNodeAttributes(model);
    if (model.has_graph()) {
      CheckGraphNames(model.graph());
      CheckDeclaredDims(model.graph());
    }
    CheckIrVersion(model);
    try {
      onnx::checker::check_model(model);
    } catch (const onnx::checker::ValidationError& error) {
      throw CheckerRefusal(model.graph(), error.what());
    }
    if (const rank_mismatch refused = InferShapesRefusingRankMismatches(model);
        !refused.op_type.empty()) {
      message.Append("ERROR: Unsupported model layer " + refused.op_type + ".");
      message.Append(" LoadEx() error. ");
      message.NameRefusedNode(refused.origin);
      message.ExplainRefusal(RankMismatchRule(refused));
      message.EndRefusal();
      return READER_MODEL_ERROR;
    }
    if (model.has_graph()) {
      // Inferred shapes too must fit the records.
      CheckDeclaredDims(model.graph());
      StoreConstantValuesAsTensors(*model.mutable_graph());
    }
    const std::int32_t result = ProcessModel();
    if (result != READER_OK) {
      message.Append(" LoadEx() error. ");
      message.EndRefusal();
      return result;
    }
    return READER_OK;
  } catch (const model_refusal& refusal) {
    message.Append("Error in onnx_class Load().");
    if (refusal.origin().empty()) message.Append(refusal.what());
    message.NameRefusedNode(refusal.origin());
    message.ExplainRefusal(refusal.rule());
    message.EndRefusal();
    return READER_MODEL_ERROR;
  } catch (const std::exception& error) {
    message.Append("Error in onnx_class Load().");
    message.Append(error.what());
    message.EndRefusal();
    return READER_MODEL_ERROR;
  }
}
