#pragma once

// One row per QB3340 block kind: its record's size, the record word the
// engine takes its channel count from, how its output lies, what it reads
// and which activations it carries. The compiler sizes and checks the
// blocks it writes by it, the image writer copies records by it, and the
// engine emulator walks the records, links the layers and sizes their
// outputs by it: a new kind gets its record in config_block.h and its row
// here, instead of a case in each of their switches.
//
// Standard headers only.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kova/qb3340/config_block.h"

namespace kova::qb3340 {

// Activation kinds of a record's use_relu.
enum ActivationKind : std::int32_t {
  kNoActivation = 0,
  kReluActivation = 1,
  kLeakyActivation = 2,
  kSlopeActivation = 3,  // one slope per filter, after the weights
};

// How a block's output lies in the engine's memory (qb3340::OutputOf).
enum class OutputLayout : std::uint8_t {
  element_wise,            // planes; a vector kept as one row of its channels
  planes_or_vector,        // planes, or the channels' vector for a 1 x 1 output
  whole_planes,            // whole planes staged and written back
  filter_vector,           // one vector of the filters, kept to an even count
  channel_vector_and_row,  // one vector of the channels and a spare row
  sequence_and_states,     // a sequence, then its final hidden and cell states
};

// Whether a block reads a 1 x 1 tensor, whose channels are one vector.
enum class VectorReading : std::uint8_t {
  never,  // it would read it as planes
  // A dense block reads it as one row, a convolution finds each channel at
  // the distance its record's input_plane_words gives, and a pooling's
  // windows never reach past the one value of a channel.
  from_any_source,
  // Element-wise blocks read it as one channel of one row: from one block,
  // never from the several behind a channel Concat.
  from_one_block,
};

// Which blocks may read the network input.
enum class NetworkInput : std::uint8_t {
  first_block,  // only as the network's first block
  any_block,    // any block without links reads it
  never,
};

// Byte offsets of a record's use_relu and relu_value; 0: the record has no
// activation.
struct ActivationFields {
  std::uint32_t use_relu = 0;
  std::uint32_t relu_value = 0;
};

// The activations a block applies after its step (kNoActivation always).
struct AppliedActivations {
  bool relu = false;
  bool leaky = false;
  bool slope = false;
};

struct BlockKind {
  BlockType type;
  std::uint32_t record_bytes;
  // The record word the engine takes the block's output channel count
  // from when it links the block; 0: the sum of its sources' channels.
  std::uint32_t channel_word = 0;
  OutputLayout output = OutputLayout::element_wise;
  VectorReading reads_vector = VectorReading::never;
  NetworkInput network_input = NetworkInput::first_block;
  // The engine takes the block but computes nothing for it: nothing may
  // read its output or return it.
  bool computes_nothing = false;
  ActivationFields activation_fields = {};
  AppliedActivations applies = {};
  // Takes the ReLU of a max pooling that alone reads it, where that gives
  // the same values.
  bool takes_activation_of_max_pooling = false;
  // Has no activation of its own: a ReLU after it moves onto its source.
  bool moves_activation_to_source = false;
  // Reads two operands of its own size, element by element.
  bool reads_operands_of_its_size = false;
  // An LSTM reads the sequence in front of a Transpose as it lies (its
  // record describes the sequence it reads).
  bool hands_sources_to_sequence_readers = false;
  bool reads_sequence = false;
};

constexpr std::uint32_t WordAt(std::size_t byte_offset) {
  return static_cast<std::uint32_t>(byte_offset / 4);
}

// In BlockType order; 3 and every number after the last row have none.
inline constexpr BlockKind kBlockKinds[] = {
    {.type = kConcatBlock,
     .record_bytes = sizeof(S_ConcatHeader),
     .output = OutputLayout::whole_planes,
     .network_input = NetworkInput::never},
    {.type = kConvolutionBlock,
     .record_bytes = sizeof(S_ConvolutionHeader),
     .channel_word = WordAt(offsetof(S_ConvolutionHeader, conv.n_filters)),
     .output = OutputLayout::planes_or_vector,
     .reads_vector = VectorReading::from_any_source,
     .network_input = NetworkInput::any_block,
     .activation_fields = {offsetof(S_ConvolutionHeader, conv.use_relu),
                           offsetof(S_ConvolutionHeader, conv.relu_value)},
     .applies = {.relu = true, .leaky = true, .slope = true},
     .takes_activation_of_max_pooling = true},
    {.type = kMaxPoolingBlock,
     .record_bytes = sizeof(S_MaxPoolingHeader),
     .channel_word = WordAt(offsetof(S_MaxPoolingHeader, n_in_channels)),
     .output = OutputLayout::planes_or_vector,
     .reads_vector = VectorReading::from_any_source,
     .moves_activation_to_source = true},
    {.type = kDenseBlock,
     .record_bytes = sizeof(S_DenseHeader),
     .channel_word = WordAt(offsetof(S_DenseHeader, n_filters)),
     .output = OutputLayout::filter_vector,
     .reads_vector = VectorReading::from_any_source,
     .activation_fields = {offsetof(S_DenseHeader, use_relu), offsetof(S_DenseHeader, relu_value)},
     .applies = {.relu = true, .leaky = true, .slope = true}},
    {.type = kGlobalAveragePoolingBlock,
     .record_bytes = sizeof(S_GlobalAveragePoolingHeader),
     .channel_word = WordAt(offsetof(S_GlobalAveragePoolingHeader, n_in_channels)),
     .output = OutputLayout::channel_vector_and_row},
    {.type = kAddBlock,
     .record_bytes = sizeof(S_AddHeader),
     .channel_word = WordAt(offsetof(S_AddHeader, n_in_channels)),
     .reads_vector = VectorReading::from_one_block,
     .activation_fields = {offsetof(S_AddHeader, use_relu), offsetof(S_AddHeader, relu_value)},
     .applies = {.relu = true, .leaky = true},
     .takes_activation_of_max_pooling = true,
     .reads_operands_of_its_size = true},
    {.type = kUpsampleBlock,
     .record_bytes = sizeof(S_UpsamleHeader),
     .channel_word = WordAt(offsetof(S_UpsamleHeader, n_in_channels)),
     .output = OutputLayout::whole_planes},
    {.type = kAvgPoolingBlock,
     .record_bytes = sizeof(S_AvgPoolingHeader),
     .channel_word = WordAt(offsetof(S_AvgPoolingHeader, n_in_channels)),
     .output = OutputLayout::planes_or_vector,
     .reads_vector = VectorReading::from_any_source},
    {.type = kLSTMBlock,
     .record_bytes = sizeof(S_LSTMHeader),
     .channel_word = WordAt(offsetof(S_LSTMHeader, seq_length)),
     .output = OutputLayout::sequence_and_states,
     .reads_sequence = true},
    {.type = kScaleBlock,
     .record_bytes = sizeof(S_ScaleHeader),
     .channel_word = WordAt(offsetof(S_ScaleHeader, n_in_channels))},
    {.type = kTransposeBlock,
     .record_bytes = sizeof(S_TransposeHeader),
     .channel_word = WordAt(offsetof(S_TransposeHeader, n_filters)),
     .computes_nothing = true,
     .hands_sources_to_sequence_readers = true},
    {.type = kMatMulBlock,
     .record_bytes = sizeof(S_MatMulHeader),
     .channel_word = WordAt(offsetof(S_MatMulHeader, n_in_channels)),
     .computes_nothing = true,
     .activation_fields = {offsetof(S_MatMulHeader, use_relu),
                           offsetof(S_MatMulHeader, relu_value)}},
    {.type = kSliceBlock,
     .record_bytes = sizeof(S_SliceHeader),
     .channel_word = WordAt(offsetof(S_SliceHeader, n_in_channels)),
     .computes_nothing = true},
    {.type = kConvTransposeBlock,
     .record_bytes = sizeof(S_ConvTransposeHeader),
     .channel_word = WordAt(offsetof(S_ConvTransposeHeader, conv.n_in_channels)),
     .computes_nothing = true,
     .activation_fields = {offsetof(S_ConvTransposeHeader, conv.use_relu),
                           offsetof(S_ConvTransposeHeader, conv.relu_value)}},
    {.type = kReshapeBlock,
     .record_bytes = sizeof(S_ReshapeHeader),
     .channel_word = WordAt(offsetof(S_ReshapeHeader, n_filters)),
     .computes_nothing = true},
    {.type = kSigmoidBlock,
     .record_bytes = sizeof(S_SigmoidHeader),
     .channel_word = WordAt(offsetof(S_SigmoidHeader, n_in_channels)),
     .reads_vector = VectorReading::from_one_block},
    {.type = kAbsBlock,
     .record_bytes = sizeof(S_AbsHeader),
     .channel_word = WordAt(offsetof(S_AbsHeader, n_in_channels)),
     .reads_vector = VectorReading::from_one_block},
    {.type = kMulBlock,
     .record_bytes = sizeof(S_MulHeader),
     .channel_word = WordAt(offsetof(S_MulHeader, n_in_channels)),
     .reads_vector = VectorReading::from_one_block,
     .activation_fields = {offsetof(S_MulHeader, use_relu), offsetof(S_MulHeader, relu_value)},
     .applies = {.relu = true, .leaky = true},
     .takes_activation_of_max_pooling = true,
     .reads_operands_of_its_size = true},
};

constexpr bool RowsAreSound() {
  for (std::size_t k = 0; k < std::size(kBlockKinds); ++k) {
    const BlockKind& kind = kBlockKinds[k];
    if (k > 0 && kind.type <= kBlockKinds[k - 1].type) return false;
    if (kind.record_bytes < sizeof(S_FuncHeader)) return false;
    // Fields of the kind's own, behind S_FuncHeader.
    const std::uint32_t record_words = WordAt(kind.record_bytes);
    if (kind.channel_word != 0 &&
        (kind.channel_word < WordAt(sizeof(S_FuncHeader)) || kind.channel_word >= record_words))
      return false;
    const ActivationFields& a = kind.activation_fields;
    if ((a.use_relu == 0) != (a.relu_value == 0)) return false;
    // A kind applies or takes activations only where its record carries
    // them.
    if (a.use_relu == 0 && (kind.applies.relu || kind.applies.leaky || kind.applies.slope ||
                            kind.takes_activation_of_max_pooling))
      return false;
  }
  return true;
}
static_assert(RowsAreSound(),
              "rows in type order, each channel word and activation field inside its record");

// The kind's row; null for a number that is no block type.
constexpr const BlockKind* FindBlockKind(std::int32_t type) {
  for (const BlockKind& kind : kBlockKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

// Bytes of a block type's record; 0 for a value that is no block type.
constexpr std::size_t RecordBytes(std::int32_t func_type) {
  const BlockKind* kind = FindBlockKind(func_type);
  return kind != nullptr ? kind->record_bytes : 0;
}

// A record's length in words, as header_size stores it: its bytes / 4
// rounded up to even.
constexpr std::int32_t RecordWords(std::int32_t func_type) {
  const auto words = static_cast<std::int32_t>(RecordBytes(func_type) / 4);
  return words + words % 2;
}
static_assert(RecordWords(kAbsBlock) == 42 && RecordWords(kAddBlock) == 44);
static_assert(RecordWords(kAvgPoolingBlock) == 50 && RecordWords(kConvTransposeBlock) == 86);
static_assert(RecordWords(kTransposeBlock) == 52 && RecordWords(3) == 0);

// Whether a block of `type` applies activation `use_relu` after its step.
// Only convolution and dense blocks take slopes; no block clips at 6.
constexpr bool AppliesActivation(std::int32_t type, std::int32_t use_relu) {
  if (use_relu == kNoActivation) return true;
  const BlockKind* kind = FindBlockKind(type);
  if (kind == nullptr) return false;
  switch (use_relu) {
    case kReluActivation: return kind->applies.relu;
    case kLeakyActivation: return kind->applies.leaky;
    case kSlopeActivation: return kind->applies.slope;
    default: return false;
  }
}

// Whether the kind's record carries use_relu and relu_value.
constexpr bool CarriesActivation(std::int32_t type) {
  const BlockKind* kind = FindBlockKind(type);
  return kind != nullptr && kind->activation_fields.use_relu != 0;
}

// Blocks the engine takes but computes nothing for: nothing may read their
// output or return it, except that an LSTM reads the source of a Transpose
// in front of it as it is.
constexpr bool ComputesNothing(std::int32_t type) {
  const BlockKind* kind = FindBlockKind(type);
  return kind != nullptr && kind->computes_nothing;
}

// Blocks that read a 1 x 1 tensor as the vector it is; the others would
// read it as planes.
constexpr bool ReadsVector(std::int32_t type) {
  const BlockKind* kind = FindBlockKind(type);
  return kind != nullptr && kind->reads_vector != VectorReading::never;
}

// Whether a block of `reader` type reads the sources of a `producer` in
// front of it in the producer's place.
constexpr bool ReadsSourcesBehind(std::int32_t reader, std::int32_t producer) {
  const BlockKind* r = FindBlockKind(reader);
  const BlockKind* p = FindBlockKind(producer);
  return r != nullptr && p != nullptr && r->reads_sequence && p->hands_sources_to_sequence_readers;
}

}  // namespace kova::qb3340
