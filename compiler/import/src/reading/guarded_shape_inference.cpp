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
#include <optional>
#include <string>
#include <string_view>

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

// Whether `type` is the type the graph declares (or inference stored) for
// the tensor `name`; nothing for a tensor the graph declares nowhere (an
// initializer), whose type inference keeps apart.
std::optional<bool> IsDeclaredTypeOf(const onnx::GraphProto& graph, const std::string& name,
                                     const onnx::TypeProto* type) {
  std::optional<bool> same;
  for (const auto* values : {&graph.input(), &graph.output(), &graph.value_info()}) {
    for (const onnx::ValueInfoProto& value : *values) {
      if (value.name() != name) continue;
      if (&value.type() == type) return true;
      same = false;
    }
  }
  return same;
}

// The index of the main graph's node whose inference `context` serves, or
// -1 (a node of a nested graph or of a function, or one nothing tells):
// onnx hands a node's inference that node's own attributes and the graph's
// own value types, so their addresses tell the node.
int MainGraphNodeOf(const onnx::GraphProto& graph, const std::string& op_type,
                    onnx::InferenceContext& context) {
  for (int i = 0; i < graph.node_size(); ++i) {
    const onnx::NodeProto& node = graph.node(i);
    if (node.op_type() != op_type ||
        static_cast<size_t>(node.input_size()) != context.getNumInputs())
      continue;
    bool same = true, told = false;
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      same = same && context.getAttribute(attribute.name()) == &attribute;
      told = true;
    }
    for (int k = 0; k < node.input_size() && same; ++k) {
      const onnx::TypeProto* type = context.getInputType(static_cast<size_t>(k));
      if (type == nullptr) continue;
      const std::optional<bool> declared = IsDeclaredTypeOf(graph, node.input(k), type);
      same = declared.value_or(true);
      told = told || declared.has_value();
    }
    if (same && told) return i;
  }
  return -1;
}

// A node refused while its shapes are inferred: what it breaks in the tail
// that names it, or after onnx's way of naming it where it cannot be found.
model_refusal InferenceRefusal(const onnx::GraphProto& graph, const std::string& op_type,
                               onnx::InferenceContext& context, const std::string& words) {
  const std::string text = "(op_type:" + op_type + "): " + words;
  const int index = MainGraphNodeOf(graph, op_type, context);
  if (index < 0) return model_refusal(text);
  const onnx::NodeProto& node = graph.node(index);
  return {text, OnnxNodeOrigin(node.name(), node.op_type(), index), RuleInWords(words)};
}

// onnx's own refusal once a node's inference has run (a type or shape it
// inferred that the graph declares otherwise), which names the node as
// "(op_type:CastLike, node name: n): words". The node is named by its place
// where the main graph tells it: by its name, or as the only unnamed node
// of its operator.
model_refusal ReportedNodeRefusal(const onnx::GraphProto& graph, const std::string& text) {
  constexpr std::string_view kOpening = "(op_type:", kNameMark = ", node name: ";
  const std::size_t opening = text.find(kOpening);
  const std::size_t closing = text.find("): ", opening);
  if (opening == std::string::npos || closing == std::string::npos) return model_refusal(text);
  const std::string reported =
      text.substr(opening + kOpening.size(), closing - opening - kOpening.size());
  const std::size_t name_mark = reported.find(kNameMark);
  const std::string op_type = reported.substr(0, name_mark);
  const std::string name =
      name_mark == std::string::npos ? "" : reported.substr(name_mark + kNameMark.size());
  return NamedNodeRefusal(graph, name, op_type, text, std::string_view(text).substr(closing + 3));
}

// onnx 1.12 gives a Transpose whose perm is shorter or longer than its
// input's rank an output of the perm's rank, without a word.
void CheckPermutationLength(const onnx::GraphProto& graph, onnx::InferenceContext& context) {
  const onnx::AttributeProto* perm = context.getAttribute("perm");
  const int rank = KnownRank(context, 0);
  if (perm != nullptr && rank >= 0 && perm->ints_size() != rank) {
    throw InferenceRefusal(graph, "Transpose", context,
                           "perm has " + std::to_string(perm->ints_size()) +
                               " axes for an input of rank " + std::to_string(rank) + ".");
  }
}

class guarded_registry final : public onnx::ISchemaRegistry {
 public:
  explicit guarded_registry(const onnx::GraphProto& main_graph) : main_graph(main_graph) {}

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
            if (key == "Transpose") CheckPermutationLength(main_graph, context);
            if (!infer) return;
            try {
              infer(context);
            } catch (const onnx::InferenceError& error) {
              // Inference would note the error and go on with the shape
              // unknown; the model is refused instead.
              throw InferenceRefusal(main_graph, key, context, error.what());
            }
          });
    }
    return guarded.get();
  }

  const rank_mismatch& first_rank_mismatch() const { return refused; }

 private:
  const onnx::GraphProto& main_graph;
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
  guarded_registry registry(model.graph());
  try {
    onnx::shape_inference::InferShapes(model, &registry,
                                       onnx::ShapeInferenceOptions(false, 0, false));
  } catch (const onnx::InferenceError& error) {
    throw ReportedNodeRefusal(model.graph(), error.what());
  }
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
