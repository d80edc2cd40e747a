// Shape inference that refuses what onnx's own inference would crash on.
//
// onnx 1.12's convolution shape rules index the input's spatial axes with
// the weight's kernel axes: weights of higher rank than the input read past
// the end of their vectors (a crash for Conv, a silent overread for
// ConvTranspose), and the checker lets such a model through. Only inference
// knows the rank that reaches an inner node, so the rule is wrapped: a node
// whose weights and input disagree in rank is noted and skipped.

#include "guarded_shape_inference.h"

#include <onnx/defs/schema.h>
#include <onnx/shape_inference/implementation.h>

#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kGuardedOperators[] = {"Conv", "ConvTranspose"};

bool IsGuarded(const std::string& op_type) {
  for (const char* name : kGuardedOperators) {
    if (op_type == name) return true;
  }
  return false;
}

// The rank inference already knows for input i; -1 when unknown.
int KnownRank(onnx::InferenceContext& context, size_t i) {
  if (context.getNumInputs() <= i) return -1;
  const onnx::TypeProto* type = context.getInputType(i);
  if (type == nullptr || !type->has_tensor_type() || !type->tensor_type().has_shape()) return -1;
  return type->tensor_type().shape().dim_size();
}

class guarded_registry final : public onnx::ISchemaRegistry {
 public:
  const onnx::OpSchema* GetSchema(const std::string& key, const int max_inclusive_version,
                                  const std::string& domain) const override {
    const onnx::OpSchema* schema =
        onnx::OpSchemaRegistry::Instance()->GetSchema(key, max_inclusive_version, domain);
    if (schema == nullptr || !domain.empty() || !IsGuarded(key)) return schema;
    std::unique_ptr<onnx::OpSchema>& guarded = guarded_schemas[schema];
    if (!guarded) {
      guarded = std::make_unique<onnx::OpSchema>(*schema);
      guarded->TypeAndShapeInferenceFunction(
          [this, key, infer = schema->GetTypeAndShapeInferenceFunction()](onnx::InferenceContext& context) {
            const int input_rank = KnownRank(context, 0);
            const int weight_rank = KnownRank(context, 1);
            if (input_rank >= 0 && weight_rank >= 0 && input_rank != weight_rank) {
              if (refused_operator.empty()) refused_operator = key;
              return;
            }
            if (infer) infer(context);
          });
    }
    return guarded.get();
  }

  const std::string& refused_operator_name() const { return refused_operator; }

 private:
  // The first operator refused; set from inside inference, which sees the
  // registry as const.
  mutable std::string refused_operator;
  mutable std::map<const onnx::OpSchema*, std::unique_ptr<onnx::OpSchema>> guarded_schemas;
};

}  // namespace

std::string InferShapesRefusingRankMismatches(onnx::ModelProto& model) {
  guarded_registry registry;
  onnx::shape_inference::InferShapes(model, &registry, onnx::ShapeInferenceOptions(false, 0, false));
  return registry.refused_operator_name();
}
