// Gemm and MatMul sizes from their weights, and the constant operand count
// of the element-wise operators.

#include "attributes/operator_params.h"

namespace {

// Element count of a constant operand as the layer kinds read it.
std::int32_t OperandCount(const std::vector<std::int32_t>& d, bool matmul) {
  // Unknown dims count as a single value. Examples: [64] gives 64, [1, 1] gives 1, [1, 32, 1, 1]
  // gives 32, and for MatMul [32, 1, 1] gives 32. Any other shape gives the product of its dims,
  // so [2, 3] gives 6.
  if (d.empty()) return 1;
  if (d.size() == 1) return d[0];
  if (d.size() == 2 && d[0] == 1 && d[1] == 1) return 1;
  if (d.size() == 4 && d[2] == 1 && d[3] == 1) return d[1];
  if (matmul && d.size() == 3 && d[1] == 1 && d[2] == 1) return d[0];
  std::int64_t product = 1;
  for (const std::int32_t dim : d) product *= dim;
  return static_cast<std::int32_t>(product);
}

// Channels come from the weight dims, with the input size and the output size each set to 1 where
// a row applies. Weight ranks other than 2, 3 or 4 leave the record unchanged.
void ApplyDenseSizes(onnx_node& record, const std::vector<std::int32_t>& w, bool gemm,
                     bool trans_b) {
  const auto unit_sizes = [&record](bool inputs_too) {
    if (inputs_too) record.input_width = record.input_height = 1;
    record.output_width = record.output_height = 1;
  };
  if (w.size() == 2) {
    record.input_channels = w[0];
    record.output_channels = w[1];
    // Gemm with transB holds B as [out, in]: weights [10, 512] give 512 input channels and 10
    // output channels.
    if (gemm && trans_b) record.input_channels = w[1], record.output_channels = w[0];
    unit_sizes(true);
  } else if (w.size() == 3) {
    record.input_channels = w[0];
    // For a 3-D MatMul weight only input_channels is set.
    if (gemm) {
      if (trans_b) record.input_channels = w[1];
      record.output_channels = w[2];
      unit_sizes(true);
    }
  } else if (w.size() == 4) {
    record.input_channels = w[0];
    record.output_channels = w[3];
    // A 4-D weight keeps its spatial sizes as the input's, with w[2] as width and w[1] as height,
    // and only the output sizes become 1.
    record.input_width = w[2];
    record.input_height = w[1];
    if (gemm && trans_b) record.input_channels = w[1], record.output_channels = w[0];
    unit_sizes(false);
  }
}

}  // namespace

std::int32_t RenderGemm(gate_context& context, param_writer& text) {
  text.Float(FloatAttribute(context.node, "alpha", 1.0f))
      .Float(FloatAttribute(context.node, "beta", 1.0f));
  text.Int(IntAttribute(context.node, "transA", 0)).Int(IntAttribute(context.node, "transB", 0));
  return READER_OK;
}

void ApplyGemm(param_reader& read, record_context& context) {
  // The fields are read in the order RenderGemm wrote them. Alpha, beta and transA are consumed
  // only to reach transB.
  read.Float(1.0f);  // alpha
  read.Float(1.0f);  // beta
  read.Int(0);       // transA
  const std::int32_t trans_b = read.Int(0);
  // transB 0 gives transpose_weights 1 and transB 1 gives 0.
  context.record.transpose_weights = 1 - trans_b;
  ApplyDenseSizes(context.record, context.dims_of(context.weights), true, trans_b == 1);
}

void ApplyMatMul(param_reader&, record_context& context) {
  const std::vector<std::int32_t> weights = context.dims_of(context.weights);
  // MatMul has no transB attribute, so its weights are always marked for transposing and its
  // channels are never swapped.
  context.record.transpose_weights = 1;
  ApplyDenseSizes(context.record, weights, false, false);
  context.record.weights_number = OperandCount(weights, true);
}

void ApplyElementWise(param_reader&, record_context& context) {
  // Unlike the layers with weights, the operand's name is used as given, not traced back to a
  // constant. Unknown dims count as one value.
  context.record.weights_number = OperandCount(context.dims_of(context.Input(1)), false);
}
