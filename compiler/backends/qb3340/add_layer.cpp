// The compiler object's own steps: the network header from the first and
// the last node, the result entries, and handing each node to its builder.

#include <algorithm>
#include <stdexcept>

#include "kova/qb3340/engine_memory.h"
#include "layer_types.h"
#include "qb3340/block_steps.h"
#include "src/compile_call.h"

namespace kova {
namespace {

// Builds the rule text for an input size below 1: a width of 0 reads "the network input's width
// must be at least 1, and it is 0".
std::string InputSizeRule(std::string_view what, std::int32_t value) {
  return "the network input's " + std::string(what) + " must be at least 1, and it is " +
         std::to_string(value);
}

// least is 1 for the sizes and the label count, and 0 for the box count and the network type, as
// FillOutputFields passes them.
std::string OutputSizeRule(std::string_view what, std::int32_t least, std::int32_t value) {
  return "the last layer gives the network's output " + std::string(what) + ", which must be " +
         std::to_string(least) + " or more, and it is " + std::to_string(value);
}

}  // namespace

using qb3340::FitsInt32;
using qb3340::IsVector;
using qb3340::PlaneSetFloats;
using qb3340::Round64;

KOVA_QB3340_Loader::~KOVA_QB3340_Loader() { FreeWeights(); }

// Throws a CompileFailure carrying the short text and the rule; AddLayer catches it, records both
// and frees the weights.
void KOVA_QB3340_Loader::ThrowIf(bool condition, const std::string& text, const std::string& rule) {
  if (condition) throw CompileFailure(4, text, rule);
}

// Clears every per-network buffer; Init, a failed AddLayer and the destructor all call it, so a
// refused layer leaves no weights of earlier blocks behind.
void KOVA_QB3340_Loader::FreeWeights() {
  weights_.clear();
  blocks_.clear();
  produced_.clear();
  pool_blocks_.clear();
  result_floats_ = 0;
}

// Must run before the first AddLayer: node_count_ decides which node fills the output fields, and
// the header and word count start again from empty.
bool KOVA_QB3340_Loader::Init(int node_count) {
  FreeWeights();
  node_count_ = node_count;
  header_ = {};
  total_words_ = 0;
  return true;
}

// Each call clears the previous error and rule texts, then runs the steps below in order for every
// node; the first that throws stops the rest.
bool KOVA_QB3340_Loader::AddLayer(const onnx_node& node) {
  error_text_.clear();
  refusal_rule_.clear();
  try {
    // StartHeader runs first because it resets header_; when node 0 is also the last, both it and
    // FillOutputFields run on it.
    if (node.index == 0) StartHeader(node);
    if (node.index == node_count_ - 1) FillOutputFields(node);
    if (IsResult(node)) AddResultEntries(node);
    BuildBlock(node);
    RecordProduced(node);
    TrackEngineMemory(node);
    return true;
  } catch (const std::runtime_error& failure) {
    // The text gains the node index, e.g. "Wrong Width Number=0"; only a CompileFailure supplies a
    // rule. Exceptions not derived from std::runtime_error, such as std::bad_alloc, are not caught
    // here and pass out of the call.
    error_text_ = std::string(failure.what()) + " Number=" + std::to_string(node.index);
    if (const auto* refusal = dynamic_cast<const CompileFailure*>(&failure))
      refusal_rule_ = refusal->rule;
    FreeWeights();
    return false;
  }
}

void KOVA_QB3340_Loader::StartHeader(const onnx_node& node) {
  header_ = {};
  header_.head_word0 = 3;
  header_.head_word1 = 2;
  const bool lstm = node.type == LSTM;
  // For an LSTM the input width, height and channels come from lstm_input_dims[2], [1] and [0].
  header_.in_width = lstm ? node.lstm_input_dims[2] : node.input_width;
  ThrowIf(header_.in_width < 1, "Wrong Width", InputSizeRule("width", header_.in_width));
  header_.in_height = lstm ? node.lstm_input_dims[1] : node.input_height;
  ThrowIf(header_.in_height < 1, "Wrong Height", InputSizeRule("height", header_.in_height));
  header_.in_channels = lstm ? node.lstm_input_dims[0] : node.input_channels;
  ThrowIf(header_.in_channels < 1, "Wrong Wrong Channel Number",
          InputSizeRule("channel count", header_.in_channels));
  // The header counts as 40 words before any block; FinishBlock adds each block's record and
  // rounded weights to total_words_ from there.
  header_.header_size = 40;
  header_.total_size = 40;
  total_words_ = 40;
  header_.n_blocks = 0;
}

void KOVA_QB3340_Loader::FillOutputFields(const onnx_node& node) {
  const bool lstm = node.type == LSTM;
  // The label count and box count are read only from a non-LSTM last node; an LSTM one leaves them
  // as the reset of header_ set them.
  if (!lstm) {
    header_.label_dim = node.label_dim;
    ThrowIf(header_.label_dim < 1, "Wrong LabelDim",
            OutputSizeRule("label count", 1, header_.label_dim));
    header_.number_of_boxes = node.number_of_boxes;
    ThrowIf(header_.number_of_boxes < 0, "Wrong Number of Boxes",
            OutputSizeRule("box count", 0, header_.number_of_boxes));
  }
  header_.out_width = lstm ? node.lstm_hidden_size : node.output_width;
  ThrowIf(header_.out_width < 1, "Wrong NNet Output Width",
          OutputSizeRule("width", 1, header_.out_width));
  header_.out_height = lstm ? node.lstm_input_dims[1] : node.output_height;
  ThrowIf(header_.out_height < 1, "Wrong NNet Output Height",
          OutputSizeRule("height", 1, header_.out_height));
  header_.out_filters = lstm ? node.lstm_input_dims[0] : node.output_channels;
  ThrowIf(header_.out_filters < 1, "Wrong NNet Output Filters",
          OutputSizeRule("channel count", 1, header_.out_filters));
  header_.nnet_type = node.nnet_type;
  ThrowIf(header_.nnet_type < 0, "Wrong NNet Type",
          OutputSizeRule("network type", 0, header_.nnet_type));
}

namespace {

// The fields are 64-bit so that a size past the 32-bit range is caught before it is narrowed into
// the header.
struct ResultEntry {
  std::int64_t width, height, channels, fourth, size;
};

}  // namespace

void KOVA_QB3340_Loader::AddResultEntries(const onnx_node& node) {
  ResultEntry entries[3];
  int count = 1;
  if (node.type == LSTM) {
    const std::int64_t hidden = node.lstm_hidden_size, batch = node.lstm_input_dims[1];
    const std::int64_t sequence = node.lstm_input_dims[0];
    // lstm_direction 2 means two directions; any other value counts as one.
    const std::int64_t directions = node.lstm_direction == 2 ? 2 : 1;
    // As the engine lays the output out: a 1 x 1 state is one vector.
    const qb3340::BlockOutput output =
        qb3340::OutputOf(qb3340::kLSTMBlock, {hidden, batch, sequence, directions});
    // Clamps the unsigned float count to the int64 maximum, so an enormous size stays positive and
    // fails the 32-bit check below instead of turning negative.
    const auto size = [](std::uint64_t floats) {
      return static_cast<std::int64_t>(
          std::min<std::uint64_t>(floats, std::numeric_limits<std::int64_t>::max()));
    };
    const ResultEntry sequence_entry = {hidden, batch, directions, sequence, size(output.floats())};
    const ResultEntry state_entry = {hidden, batch, directions, 0, size(output.state_floats)};
    // Y, Y_h, Y_c: the ones the graph declares, in that order.
    count = 0;
    // Bit k of the mask selects Y, Y_h or Y_c; a mask of 5 gives Y then Y_c, count 2, and Y_h and
    // Y_c both take state_entry.
    const std::int32_t results = LSTMResults(node);
    for (int k = 0; k < 3; ++k) {
      if ((results & (1 << k)) != 0) entries[count++] = k == 0 ? sequence_entry : state_entry;
    }
  } else {
    const std::int64_t width = node.output_width, height = node.output_height;
    const std::int64_t channels = node.output_channels;
    // Only the last node carries label_dim; a vector result holds at least
    // its channels.
    const std::int64_t labels =
        node.index == node_count_ - 1 ? std::max<std::int64_t>(node.label_dim, channels) : channels;
    const std::int64_t size =
        IsVector(width, height) ? Round64(labels) : PlaneSetFloats(width, height, channels);
    // A plain result's fourth dimension is 1, where an LSTM's is the sequence length for Y and 0
    // for the states.
    entries[0] = {width, height, channels, 1, size};
  }
  // The capacity and every size are checked before any entry is written, so a refused layer leaves
  // n_results and the result tables untouched.
  ThrowIf(header_.n_results + count > qb3340::kMaxResults, "Too many result tensors.",
          "the network header holds at most " + std::to_string(qb3340::kMaxResults) +
              " results, and this layer adds " + std::to_string(count) + " to the " +
              std::to_string(header_.n_results) + " before it: output fewer layers");
  for (int e = 0; e < count; ++e) {
    ThrowIf(entries[e].size < 0 || !FitsInt32(entries[e].size), "Wrong Result Size",
            "a result's size is a 32-bit count of floats, at most " +
                std::to_string(std::numeric_limits<std::int32_t>::max()) + ", and this one is " +
                std::to_string(entries[e].size));
  }
  for (int e = 0; e < count; ++e) {
    std::int32_t* dims = header_.result_dims[header_.n_results];
    dims[0] = static_cast<std::int32_t>(entries[e].width);
    dims[1] = static_cast<std::int32_t>(entries[e].height);
    dims[2] = static_cast<std::int32_t>(entries[e].channels);
    dims[3] = static_cast<std::int32_t>(entries[e].fourth);
    header_.result_size[header_.n_results] = static_cast<std::int32_t>(entries[e].size);
    ++header_.n_results;
  }
}

// Finds the builder in a table of member pointers keyed by record type; the first match builds the
// block, and a type with no entry is refused with its kind's name.
void KOVA_QB3340_Loader::BuildBlock(const onnx_node& node) {
  using Builder = void (KOVA_QB3340_Loader::*)(const onnx_node&);
  struct Entry {
    std::int32_t type;
    Builder build;
  };
  static constexpr Entry kBuilders[] = {
      {CONV, &KOVA_QB3340_Loader::BuildConvolution},
      {DENSE, &KOVA_QB3340_Loader::BuildDense},
      {CONCAT, &KOVA_QB3340_Loader::BuildConcat},
      {MAXPOOL, &KOVA_QB3340_Loader::BuildMaxPooling},
      {AVERAGEPOOL, &KOVA_QB3340_Loader::BuildAvgPooling},
      {GLOBALAVERAGEPOOL, &KOVA_QB3340_Loader::BuildGlobalAveragePooling},
      {ADD, &KOVA_QB3340_Loader::BuildAdd},
      {RESHAPE, &KOVA_QB3340_Loader::BuildReshape},
      {UPSAMPLE, &KOVA_QB3340_Loader::BuildUpsample},
      {TRANSPOSE, &KOVA_QB3340_Loader::BuildTranspose},
      {LSTM, &KOVA_QB3340_Loader::BuildLSTM},
      {SCALE, &KOVA_QB3340_Loader::BuildScale},
      {MATMUL, &KOVA_QB3340_Loader::BuildMatMul},
      {MUL, &KOVA_QB3340_Loader::BuildMul},
      {SLICE, &KOVA_QB3340_Loader::BuildSlice},
      {CONV_TRANSPOSE, &KOVA_QB3340_Loader::BuildConvTranspose},
      {ABS, &KOVA_QB3340_Loader::BuildAbs},
      {SIGMOID, &KOVA_QB3340_Loader::BuildSigmoid},
  };
  for (const Entry& entry : kBuilders) {
    if (entry.type == node.type) return (this->*entry.build)(node);
  }
  ThrowIf(true, "Unsupported Block",
          std::string("the QB3340 has no block for this layer (its record kind is ") +
              LayerTypeName(node.type) + ")");
}

KOVA_QB3340_Loader::BlockWeights& KOVA_QB3340_Loader::AppendWeights(std::int64_t words,
                                                                    const std::string& size_text,
                                                                    const char* allocation_text) {
  // The entry is appended before the checks; when one throws, the empty entry stays until
  // AddLayer's catch frees all weights. Checking Round64(words) here keeps FinishBlock's int32
  // cast of the rounded size in range.
  BlockWeights& entry = weights_.emplace_back();
  // weights_size rounds the count up to 64 words, and must still fit.
  ThrowIf(words < 0 || !FitsInt32(Round64(words)), size_text,
          "a block's weights are a 32-bit count of words, at most " +
              std::to_string(std::numeric_limits<std::int32_t>::max()) +
              " (rounded up to 64), "
              "and this block's are " +
              std::to_string(words) + ": use fewer filters or channels");
  entry.data = qb3340::AllocateBlockFloats(static_cast<std::size_t>(words));
  // The message counts sizeof(float) bytes per word: with 4-byte floats, 1000 words report 4000
  // bytes.
  ThrowIf(entry.data == nullptr, allocation_text,
          "this computer has no memory left for the block's " +
              std::to_string(words * std::int64_t{sizeof(float)}) + " bytes of weights");
  // size keeps the unrounded count; FinishBlock rounds it for weights_size.
  entry.size = static_cast<std::int32_t>(words);
  return entry;
}

// Must follow AppendWeights for the same block, since it reads weights_.back(). total_words_ is
// 64-bit and keeps growing, while header_.total_size is clamped to the int32 maximum.
void KOVA_QB3340_Loader::FinishBlock(qb3340::S_FuncHeader& func) {
  func.header_size = qb3340::RecordWords(func.func_type);
  func.weights_size = static_cast<std::int32_t>(Round64(weights_.back().size));
  total_words_ += func.header_size + func.weights_size;
  header_.total_size = static_cast<std::int32_t>(
      std::min<std::int64_t>(total_words_, std::numeric_limits<std::int32_t>::max()));
  ++header_.n_blocks;
}

}  // namespace kova
