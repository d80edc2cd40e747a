// Shape inference that refuses what onnx's own inference would crash on or
// would only warn about.
//
// onnx 1.12's convolution shape rules index the input's spatial axes with
// the weight's kernel axes: weights of higher rank than the input read past
// the end of their vectors (a crash for Conv, a silent overread for
// ConvTranspose), and the checker lets such a model through. Only inference
// knows the rank that reaches an inner node, so the rules are wrapped: a
// node whose weights and input disagree in rank is noted and skipped.
//
// The wrapper also turns an operator's own inference error (a Flatten axis
// beyond the rank, a broadcast that cannot work, duplicate Slice axes)
// into a refusal, as onnx's full check would, while differences between
// inferred and declared shapes stay as lenient as before.

#include "reading/guarded_shape_inference.h"

#include <onnx/defs/schema.h>
#include <onnx/shape_inference/implementation.h>

#include <map>
#include <memory>
#include <string>

#include "reading/model_refusal.h"
#include "refusal_tail.h"

namespace {

bool IsConvolution(const std::string& op_type) {
  return op_type == "Conv" || op_type == "ConvTranspose";
}

// The rank inference already knows for input i; -1 when unknown.
int KnownRank(onnx::InferenceContext& context, size_t i) {
  if (context.getNumInputs() <= i) return -1;
  const onnx::TypeProto* type = context.getInputType(i);
  if (type == nullptr || !type->has_tensor_type() || !type->tensor_type().has_shape()) return -1;
  return type->tensor_type().shape().dim_size();
}

// onnx 1.12 gives a Transpose whose perm is shorter or longer than its
// input's rank an output of the perm's rank, without a word.
void CheckPermutationLength(onnx::InferenceContext& context) {
  const onnx::AttributeProto* perm = context.getAttribute("perm");
  const int rank = KnownRank(context, 0);
  if (perm != nullptr && rank >= 0 && perm->ints_size() != rank) {
    throw model_refusal("(op_type:Transpose): perm has " + std::to_string(perm->ints_size()) +
                        " axes for an input of rank " + std::to_string(rank) + ".");
  }
}

class guarded_registry final : public onnx::ISchemaRegistry {
 public:
  const onnx::OpSchema* GetSchema(const std::string& key, const int max_inclusive_version,
                                  const std::string& domain) const override {
    const onnx::OpSchema* schema =
        onnx::OpSchemaRegistry::Instance()->GetSchema(key, max_inclusive_version, domain);
    if (schema == nullptr || !domain.empty()) return schema;
    std::unique_ptr<onnx::OpSchema>& guarded = guarded_schemas[schema];
    if (!guarded) {
      guarded = std::make_unique<onnx::OpSchema>(*schema);
      guarded->TypeAndShapeInferenceFunction(
          [this, key,
           infer = schema->GetTypeAndShapeInferenceFunction()](onnx::InferenceContext& context) {
            if (IsConvolution(key)) {
              const int input_rank = KnownRank(context, 0);
              const int weight_rank = KnownRank(context, 1);
              if (input_rank >= 0 && weight_rank >= 0 && input_rank != weight_rank) {
                if (refused.op_type.empty()) refused = {key, input_rank, weight_rank, {}};
                return;
              }
            }
            if (key == "Transpose") CheckPermutationLength(context);
            if (!infer) return;
            try {
              infer(context);
            } catch (const onnx::InferenceError& error) {
              // Inference would note the error and go on with the shape
              // unknown; the model is refused instead.
              throw model_refusal("(op_type:" + key + "): " + error.what());
            }
          });
    }
    return guarded.get();
  }

  const rank_mismatch& first_rank_mismatch() const { return refused; }

 private:
  // The first convolution refused; set from inside inference, which sees
  // the registry as const.
  mutable rank_mismatch refused;
  mutable std::map<const onnx::OpSchema*, std::unique_ptr<onnx::OpSchema>> guarded_schemas;
};

// The rank of every tensor whose shape the graph declares or inference
// found.
std::map<std::string, int> KnownRanks(const onnx::GraphProto& graph) {
  std::map<std::string, int> ranks;
  for (const auto& initializer : graph.initializer())
    ranks[initializer.name()] = initializer.dims_size();
  for (const auto* values : {&graph.input(), &graph.value_info()}) {
    for (const auto& value : *values) {
      if (value.type().has_tensor_type() && value.type().tensor_type().has_shape())
        ranks.try_emplace(value.name(), value.type().tensor_type().shape().dim_size());
    }
  }
  return ranks;
}

// The first node of the mismatch's operator whose operands have its ranks:
// inference met the nodes in graph order, so an earlier one alike would have
// been the first refused.
std::string OriginOf(const rank_mismatch& mismatch, const onnx::GraphProto& graph) {
  const std::map<std::string, int> ranks = KnownRanks(graph);
  const auto rank = [&ranks](const std::string& name) {
    const auto found = ranks.find(name);
    return found == ranks.end() ? -1 : found->second;
  };
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& node = graph.node(i);
    if (node.op_type() == mismatch.op_type && node.input_size() >= 2 &&
        rank(node.input(0)) == mismatch.input_rank && rank(node.input(1)) == mismatch.weight_rank)
      return OnnxNodeOrigin(node.name(), node.op_type(), i);
  }
  return {};
}

}  // namespace

rank_mismatch InferShapesRefusingRankMismatches(onnx::ModelProto& model) {
  guarded_registry registry;
  onnx::shape_inference::InferShapes(model, &registry,
                                     onnx::ShapeInferenceOptions(false, 0, false));
  rank_mismatch mismatch = registry.first_rank_mismatch();
  if (!mismatch.op_type.empty()) mismatch.origin = OriginOf(mismatch, model.graph());
  return mismatch;
}

std::string RankMismatchRule(const rank_mismatch& mismatch) {
  return "a " + mismatch.op_type +
         "'s input and weights must be of one rank (a batch of planes and weights of rank 4), "
         "and here the input has rank " +
         std::to_string(mismatch.input_rank) + " and the weights rank " +
         std::to_string(mismatch.weight_rank);
}
