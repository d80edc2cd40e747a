/*
 * Rejects default-domain nodes whose window attributes or Transpose perm fall outside the accepted
 * ranges. CheckNodeAttributes walks every node of the model, and CheckNode filters by domain and
 * operator. CheckWindow or CheckPermutation then throws a NodeRefusal for the first bad attribute,
 * so checking ends at the first offending node in walk order.
 */
#include "reading/node_attribute_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_axis.h"
#include "reading/model_refusal.h"
#include "reading/model_walk.h"

namespace {

// Only these op_types reach CheckWindow; any other operator, such as Gemm, has its window-like
// attributes left unchecked.
constexpr const char* kWindowOperators[] = {"Conv",        "ConvTranspose", "ConvInteger",
                                            "QLinearConv", "MaxPool",       "AveragePool",
                                            "LpPool",      "MaxUnpool"};
constexpr const char* kAutoPadValues[] = {"NOTSET", "SAME_UPPER", "SAME_LOWER", "VALID"};

template <std::size_t N>
bool OneOf(const std::string& text, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (text == name) return true;
  }
  return false;
}

bool InDefaultDomain(const onnx::NodeProto& node) {
  // An empty domain and "ai.onnx" both mean the default operator set; nodes of any other domain
  // are skipped entirely.
  return node.domain().empty() || node.domain() == "ai.onnx";
}

void CheckRange(const onnx::GraphProto& main_graph, const onnx::NodeProto& node,
                const onnx::AttributeProto& attribute, std::int64_t low) {
  const auto check = [&](std::int64_t value) {
    // With low 1 a stride of 0 is refused, while with low 0 a pad of 0 passes; both bounds are
    // inclusive.
    if (value < low || value > kMaxWindowValue) {
      throw NodeRefusal(main_graph, node,
                        attribute.name() + " value " + std::to_string(value) + " is outside " +
                            std::to_string(low) + " to " + std::to_string(kMaxWindowValue));
    }
  };
  // The repeated and the single integer field are both checked, so an attribute setting both is
  // refused if either holds a bad value.
  for (const std::int64_t value : attribute.ints()) check(value);
  if (attribute.has_i()) check(attribute.i());
}

void CheckWindow(const onnx::GraphProto& main_graph, const onnx::NodeProto& node) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    // A function's node may take the value from its caller's attribute.
    if (!attribute.ref_attr_name().empty()) continue;
    const std::string& name = attribute.name();
    if (name == "kernel_shape" || name == "strides" || name == "dilations" || name == "group") {
      CheckRange(main_graph, node, attribute, 1);
    } else if (name == "pads" || name == "output_padding") {
      CheckRange(main_graph, node, attribute, 0);
    } else if (name == "auto_pad" && !OneOf(attribute.s(), kAutoPadValues)) {
      throw NodeRefusal(
          main_graph, node,
          "auto_pad '" + attribute.s() + "' is none of NOTSET, SAME_UPPER, SAME_LOWER, VALID");
    }
  }
}

// perm must name each axis of 0 .. n - 1 once.
void CheckPermutation(const onnx::GraphProto& main_graph, const onnx::NodeProto& node) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() != "perm") continue;
    const auto count = static_cast<std::int64_t>(attribute.ints_size());
    // For perm {2, 0, 1}, count is 3 and each axis marks its own slot; {0, 0, 1} trips on the
    // second 0, and an empty perm passes.
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    for (const std::int64_t axis : attribute.ints()) {
      if (axis < 0 || axis >= count || seen[static_cast<std::size_t>(axis)]) {
        throw NodeRefusal(main_graph, node,
                          "perm is no permutation of the axes 0 to " + std::to_string(count - 1));
      }
      seen[static_cast<std::size_t>(axis)] = true;
    }
  }
}

void CheckNode(const onnx::GraphProto& main_graph, const onnx::NodeProto& node) {
  if (!InDefaultDomain(node)) return;
  if (OneOf(node.op_type(), kWindowOperators)) CheckWindow(main_graph, node);
  if (node.op_type() == "Transpose") CheckPermutation(main_graph, node);
}

}  // namespace

void CheckNodeAttributes(const onnx::ModelProto& model) {
  WalkModel(
      model, [](const onnx::GraphProto&) {},
      [&model](const onnx::NodeProto& node) { CheckNode(model.graph(), node); });
}
