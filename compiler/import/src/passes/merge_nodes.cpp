// Folding records into their neighbours on the work list: Pad into the layer
// it pads, BatchNormalization into the layer with weights before it,
// Clip(0, 6) into the convolution it bounds, bias Adds into their layer.

#include <algorithm>

#include "onnx_class.h"
#include "passes/slice_bounds.h"
#include "passes/window_padding.h"

namespace {

bool WithWeights(std::int32_t type) {
  return type == CONV || type == DENSE || type == MATMUL || type == CONV_TRANSPOSE;
}

bool WithWeightsOperator(const std::string& op) {
  return op == "Conv" || op == "ConvTranspose" || op == "Gemm" || op == "MatMul";
}

// A transposed convolution's padding trims its output: odd symmetric padding
// must be the kernel's own half.
bool PadFitsKernel(const onnx_node& record) {
  if (record.pad_left % 2 == 0 || record.pad_top % 2 == 0) return true;
  const std::int32_t half_w = (record.kernel_width - 1) / 2, half_h = (record.kernel_height - 1) / 2;
  return (record.pad_left == 0 || record.pad_left == half_w) && (record.pad_end == 0 || record.pad_end == half_w) &&
         (record.pad_top == 0 || record.pad_top == half_h);
}

void LimitSliceAxis(std::int32_t& on, std::int32_t& out, std::int32_t output_size, std::int32_t& start,
                    std::int32_t& end, std::int32_t input_size) {
  if (on == 0) return;
  on = 1;
  out = output_size;
  for (std::int32_t* bound : {&start, &end}) {
    if (*bound < 0) *bound += input_size;
    if (*bound > input_size) *bound = input_size;
  }
}

}  // namespace

void NormaliseSliceBounds(onnx_node& record) {
  LimitSliceAxis(record.slice_on_height, record.slice_out_height, record.output_height, record.slice_start_h,
                 record.slice_end_h, record.input_height);
  LimitSliceAxis(record.slice_on_width, record.slice_out_width, record.output_width, record.slice_start_w,
                 record.slice_end_w, record.input_width);
}

std::int32_t onnx_class::MergeNodes() {
  const auto producer = [this](const onnx_node& record) -> onnx_node* {
    return record.inputs_number > 0 ? &work_nodes[record.inputs[0]] : nullptr;
  };
  const auto consumer = [this](const onnx_node& record) -> onnx_node* {
    return record.outputs_number > 0 ? &work_nodes[record.outputs[0]] : nullptr;
  };
  const auto type_of = [](const onnx_node* record) { return record != nullptr ? record->type : -1; };
  // Values in the constant operand of a two-operand node, -1 without one.
  const auto constant_size = [this](const onnx::NodeProto& node) -> std::int64_t {
    for (const std::string& operand : node.input()) {
      const onnx::TensorProto* constant = FindConstantTensor(TraceWeightName(operand));
      if (constant == nullptr) continue;
      std::int64_t size = 1;
      for (const std::int64_t d : constant->dims()) size *= d;
      return size;
    }
    return -1;
  };

  for (std::size_t j = 0; j < work_nodes.size(); ++j) {
    onnx_node& record = work_nodes[j];
    onnx_node* from = producer(record);
    switch (record.type) {
      case CONV:
      case CONV_TRANSPOSE:
      case MAXPOOL:
      case AVERAGEPOOL: {
        if (record.inputs_number == 1 && from->type == PAD) {
          // The Pad's zeros count like input: a maximum would see them, and
          // an average that leaves out its own padding would have to count
          // some padding and not the rest.
          const bool counts_zeros = record.type == MAXPOOL ||
                                    (record.type == AVERAGEPOOL && record.count_include_pad == 0 && HasPadding(record));
          if (counts_zeros && HasPadding(*from)) {
            AppendMessage(UnsupportedPadText(record.type));
            return READER_INVALID_ARGUMENT;
          }
          record.pad_left += from->pad_left;
          record.pad_top += from->pad_top;
          record.pad_end += from->pad_end;
          record.input_width = from->input_width;
          record.input_height = from->input_height;
          from->keep = 0;
          if (record.type == AVERAGEPOOL && HasPadding(*from)) record.count_include_pad = 1;
        }
        const onnx::NodeProto& node = GraphNodeOf(static_cast<std::int32_t>(j));
        const bool exact = record.type == CONV_TRANSPOSE ? PadFitsKernel(record) : WindowsAreExact(record, node);
        if (!exact) {
          AppendMessage(UnsupportedPadText(record.type));
          return READER_INVALID_ARGUMENT;
        }
        break;
      }
      case CONCAT: {
        const auto folds_away = [&](std::int32_t i) {
          const std::int32_t type = work_nodes[record.inputs[i]].type;
          return type == UNSQUEEZE || type == CAST;
        };
        if ((record.inputs_number >= 1 && folds_away(0)) || (record.inputs_number >= 2 && folds_away(1))) {
          record.keep = 0;
        }
        break;
      }
      case ADD: {
        // A bias is a constant: the Add must have no other data operand.
        if (record.inputs_number != 1 || record.sources_number != 1) break;
        const onnx_node* p1 = from;
        const onnx_node* p2 = producer(*p1);
        const onnx_node* p3 = p2 != nullptr ? producer(*p2) : nullptr;
        const onnx_node* host = nullptr;
        if (WithWeights(p1->type) || p1->type == MUL) {
          host = p1;
        } else if (p1->type == RESHAPE && WithWeights(type_of(p2))) {
          host = p2;
        } else if (((p1->type == RESHAPE && type_of(p2) == RESHAPE) || (p1->type == TRANSPOSE && type_of(p2) == SQUEEZE)) &&
                   WithWeights(type_of(p3))) {
          host = p3;
        }
        // A bias holds one value per channel; a constant of rows or of the
        // whole tensor stays an addition.
        if (host == nullptr || constant_size(GraphNodeOf(static_cast<std::int32_t>(j))) != host->output_channels) {
          break;
        }
        // Past a Reshape it is a bias only while the Reshape keeps the
        // layer's channels.
        if (p1->type == RESHAPE && p1->output_channels != host->output_channels) break;
        // Absorbed only where the layer's fusion chain reaches it: a bias
        // Add off that chain stays a layer rather than vanish unfolded.
        record.keep = 0;
        const auto folds = MatchFolds(host->index);
        const bool folded = std::ranges::any_of(folds, [j](const fold& f) {
          return f.kind == fold_kind::bias && f.work_index == static_cast<std::int32_t>(j);
        });
        if (!folded) record.keep = 1;
        break;
      }
      case BATCH_NORM: {
        record.type = SCALE;
        if (record.inputs_number != 1) break;
        // The nearest layer with weights above decides: it folds this
        // BatchNormalization exactly when its fusion chain reaches it.
        onnx_node* host = from;
        for (int step = 0; host != nullptr && step < 4; ++step, host = producer(*host)) {
          if (!WithWeightsOperator(GraphNodeOf(host->index).op_type())) continue;
          for (const fold& f : MatchFolds(host->index)) {
            const bool folds_this = (f.kind == fold_kind::batch_norm || f.kind == fold_kind::batch_norm_with_epsilon) &&
                                    f.work_index == static_cast<std::int32_t>(j);
            if (!folds_this) continue;
            record.type = BATCH_NORM;
            record.keep = 0;
            host->bn_epsilon = record.bn_epsilon;
          }
          break;
        }
        break;
      }
      case ADD_CONST:
      case MUL_CONST:
      case DIV_CONST:
      case SUB_CONST:
        record.type = SCALE;
        break;
      case TRANSPOSE:
        if (record.outputs_number > 0 && consumer(record)->type != LSTM) record.keep = 0;
        break;
      case RESHAPE:
        // A Reshape with a consumer is seen through unless its readers need
        // its values moved (PlaceInnerReshapes); the one that ends the
        // network fixes the order of its result.
        if (record.outputs_number > 0) record.keep = 0;
        break;
      case SLICE: {
        const onnx_node* next = consumer(record);
        if (next != nullptr && record.slice_step_h == 1 && record.slice_step_w == 1) {
          record.output_width = next->input_width;
          record.output_height = next->input_height;
          record.output_channels = next->input_channels;
        }
        if (type_of(from) == SHAPE) record.keep = 0;
        NormaliseSliceBounds(record);
        break;
      }
      case FLATTEN: {
        const std::int32_t next = type_of(consumer(record));
        if (next == DENSE || next == MATMUL) record.keep = 0;
        break;
      }
      case CLIP: {
        // Bounds that truncate to 0 and 6 make a ReLU6.
        const bool relu6 = record.clip_min > -1.0f && record.clip_min < 1.0f && record.clip_max >= 6.0f &&
                           record.clip_max < 7.0f;
        if (record.inputs_number == 1 && from->type == CONV && relu6) {
          from->activation = static_cast<std::int32_t>(activation_type::RELU6);
          record.keep = 0;
        }
        break;
      }
      default:
        break;
    }
  }
  return READER_OK;
}
