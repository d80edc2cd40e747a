// What a block reads: the network's one input or blocks before it, each a
// tensor the engine computes and the block's kind can read; and the
// activation a block without one hands to its producer.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

KOVA_QB3340_Loader::ProducedTensor KOVA_QB3340_Loader::SourceTensor(std::int32_t source) const {
  if (source >= 0) return produced_[static_cast<std::size_t>(source)];
  // The network input: what the header took from node 0.
  return ProducedTensor{kConcatBlock,
                        header_.in_width,
                        header_.in_height,
                        header_.in_channels,
                        true,
                        false,
                        1,
                        1,
                        false,
                        0};
}

std::int32_t KOVA_QB3340_Loader::ComputedKind(std::int32_t source) const {
  while (source >= 0 && !produced_[static_cast<std::size_t>(source)].computed) {
    const std::vector<std::int32_t>& reads = pool_blocks_[static_cast<std::size_t>(source)].reads;
    if (reads.empty()) break;
    source = reads.front();
  }
  return source >= 0 ? produced_[static_cast<std::size_t>(source)].type : -1;
}

std::int32_t KOVA_QB3340_Loader::EngineSources(const onnx_node& node) const {
  // The engine links a channel Concat's sources in its place.
  std::int32_t count = 0;
  for (std::int32_t k = 0; k < node.inputs_number; ++k)
    count += produced_[static_cast<std::size_t>(node.inputs[k])].sources;
  return count;
}

void KOVA_QB3340_Loader::CheckSources(const onnx_node& node, BlockType type,
                                      std::string_view kind) const {
  const std::string wrong_input = "Wrong Input For " + std::string(kind) + " Block";
  // The record holds as many links as the node.
  ThrowIf(node.inputs_number < 0 || node.inputs_number > kMaxLinks || node.sources_number < 0 ||
              node.sources_number > kMaxLinks,
          wrong_input, "a block reads 0 to " + std::to_string(kMaxLinks) + " operands");
  const auto produced = static_cast<std::int32_t>(produced_.size());
  for (std::int32_t k = 0; k < node.inputs_number; ++k) {
    if (node.inputs[k] < 0 || node.inputs[k] >= produced)
      ThrowIf(true, wrong_input,
              "a block reads blocks before it, and operand " + std::to_string(k) + " is block " +
                  std::to_string(node.inputs[k]));
  }
  const std::int32_t engine_sources = EngineSources(node);
  ThrowIf(engine_sources > kMaxBlockSources,
          "Too many sources for " + std::string(kind) +
              " Block: " + std::to_string(engine_sources) +
              " after channel Concats are replaced by their sources, the engine reads at most " +
              std::to_string(kMaxBlockSources) + ".",
          "the engine links at most " + std::to_string(kMaxBlockSources) +
              " sources to a block, each channel Concat it reads counted as its operands, and "
              "this block reads " +
              std::to_string(engine_sources) + ": join fewer layers, or join them in steps");
  const BlockKind& reader = *FindBlockKind(type);
  for (std::int32_t k = 0; k < node.sources_number; ++k) {
    const std::int32_t index = node.sources[k];
    // The Config Block has one network input, and a block reads either it
    // (through no links at all) or blocks before it.
    if (index < -1 || index >= produced)
      ThrowIf(true, wrong_input,
              index < -1 ? "the QB3340 runs networks of one input, and this block reads input " +
                               std::to_string(~index)
                         : "a block reads blocks before it, and this one reads block " +
                               std::to_string(index));
    ThrowIf(index == -1 && (node.inputs_number > 0 || reader.network_input == NetworkInput::never),
            wrong_input,
            "a block reads either the network's input or other blocks, not both, and a "
            "Concat only other blocks");
    const ProducedTensor source = SourceTensor(index);
    // An LSTM reads the sequence in front of a Transpose as it lies.
    if (!source.computed && !ReadsSourcesBehind(type, source.type))
      ThrowIf(
          true, wrong_input,
          "operand " + std::to_string(k) +
              " comes from a block the engine computes nothing "
              "for (Transpose, MatMul, Slice, ConvTranspose or Reshape), which no block can read");
    // Element-wise kinds read a vector as one row: from one block only.
    if (source.vector() &&
        (reader.reads_vector == VectorReading::never ||
         (reader.reads_vector == VectorReading::from_one_block && source.channel_concat)))
      ThrowIf(true, wrong_input,
              type == kLSTMBlock
                  ? "a sequence of input_size 1 and batch 1 is a 1x1 tensor, which the engine "
                    "holds as one vector of its " +
                        std::to_string(source.channels) +
                        " steps, and an LSTM reads no vector: give each step 2 values or more"
                  : "operand " + std::to_string(k) + " is a 1x1 tensor, one vector of its " +
                        std::to_string(source.channels) +
                        " channels, which this block cannot read");
    // Both operands of Add and Mul have the block's size.
    if (reader.reads_operands_of_its_size &&
        (source.width != node.input_width || source.height != node.input_height ||
         source.channels != node.input_channels))
      ThrowIf(true, wrong_input,
              "both operands must have the block's size, " + std::to_string(node.input_width) +
                  "x" + std::to_string(node.input_height) + "x" +
                  std::to_string(node.input_channels) + ", and operand " + std::to_string(k) +
                  " is " + std::to_string(source.width) + "x" + std::to_string(source.height) +
                  "x" + std::to_string(source.channels) +
                  " (a constant or broadcast operand is not the QB3340's)");
  }
}

void KOVA_QB3340_Loader::RecordProduced(const onnx_node& node) {
  ProducedTensor tensor{};
  const auto& func = *reinterpret_cast<const S_FuncHeader*>(blocks_.back().bytes.get());
  tensor.type = static_cast<BlockType>(func.func_type);
  tensor.width = node.output_width;
  tensor.height = node.output_height;
  tensor.channels = node.output_channels;
  if (tensor.type == kLSTMBlock) {
    tensor.width = node.lstm_hidden_size;
    tensor.height = node.lstm_input_dims[1];
  }
  tensor.channel_concat = tensor.type == kConcatBlock && node.axis == kChannelAxis;
  tensor.sources = tensor.channel_concat ? EngineSources(node) : 1;
  tensor.computed = !ComputesNothing(tensor.type);
  tensor.readers = node.outputs_number;
  tensor.result = IsResult(node);
  produced_.push_back(tensor);
}

namespace {

// The activation fields of a block that carries one, where its kind's row
// places them.
struct Activation {
  std::int32_t* use_relu;
  float* relu_value;
};

Activation ActivationOf(std::byte* record, BlockType type) {
  const ActivationFields& fields = FindBlockKind(type)->activation_fields;
  return {reinterpret_cast<std::int32_t*>(record + fields.use_relu),
          reinterpret_cast<float*>(record + fields.relu_value)};
}

}  // namespace

// max(f(a), f(b)) = f(max(a, b)) for a ReLU or a leaky ReLU of slope 0 or
// more, since both keep order: the activation moves onto the producer when
// nothing else reads the producer's values.
void KOVA_QB3340_Loader::MoveActivationToProducer(const onnx_node& node, BlockType type,
                                                  std::string_view kind) {
  const std::int32_t activation = node.activation;
  if (activation == kNoActivation) return;
  const std::string text = WrongText("use_relu", kind);
  const std::string rule = ActivationRule(type, activation, node.activation_alpha);
  const bool monotone = activation == kReluActivation ||
                        (activation == kLeakyActivation && node.activation_alpha >= 0.0f);
  ThrowIf(!FindBlockKind(type)->moves_activation_to_source || !monotone ||
              node.inputs_number != 1 || node.sources_number != 1,
          text, rule);
  const std::int32_t source = node.inputs[0];
  const ProducedTensor& producer = produced_[static_cast<std::size_t>(source)];
  ThrowIf(!FindBlockKind(producer.type)->takes_activation_of_max_pooling || producer.readers != 1 ||
              producer.result,
          text, rule);
  const Activation fields =
      ActivationOf(blocks_[static_cast<std::size_t>(source)].bytes.get(), producer.type);
  // ReLU after ReLU or after a leaky ReLU is a ReLU, a leaky ReLU after a
  // ReLU changes nothing; anything else would not be the same values.
  if (*fields.use_relu == kNoActivation) {
    *fields.use_relu = activation;
    *fields.relu_value = node.activation_alpha;
  } else if (*fields.use_relu == kLeakyActivation && activation == kReluActivation) {
    *fields.use_relu = kReluActivation;
  } else {
    ThrowIf(*fields.use_relu != kReluActivation, text, rule);
  }
}

}  // namespace kova
