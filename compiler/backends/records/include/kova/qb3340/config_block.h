/*
 * Lays down the model array's header and one record struct per block kind, all as 32-bit fields,
 * and pins each field's byte offset and each struct's size with static_assert, so an edit that
 * moves a word fails to compile instead of shifting what readers of the array see. Every block
 * record begins with the same S_FuncHeader, whose func_type tells which struct the rest of the
 * record follows; block_kinds.h maps each type to that struct's size and to the words it reads
 * there. Convolution and transposed convolution embed one ConvolutionFields, Dense and MatMul one
 * FilterChunks, and Abs and Mul reuse the Sigmoid and Add layouts, so a change to a shared part
 * moves fields in every record holding it. ResultPlanes sizes a result from its result_dims row,
 * and LSTMResults and LSTMIsOutput convert between an LSTM's is_output word and its set of result
 * bits.
 */
#pragma once

// The compiled QB3340-family model, the Config Block: one flat array of
// little-endian 32-bit words. An S_NNHeader of 40 words, then per block its
// record (an S_FuncHeader followed by its kind's fields, padded with zero
// words to header_size words) and its weights (padded to weights_size
// words). Written by the compiler, read by the runtime's QB3340-family back
// end and by the engine emulator.
//
// Standard headers only.

#include <cstddef>
#include <cstdint>

namespace kova::qb3340 {

// Block type codes of S_FuncHeader.func_type. 3 and anything above 19 are
// not block types.
enum BlockType : std::int32_t {
  // The values are not consecutive, since 3 is skipped; kBlockKinds in block_kinds.h lists its
  // rows in this order, and its RowsAreSound check fails the build unless the rows strictly ascend
  // by these values.
  kConcatBlock = 1,
  kConvolutionBlock = 2,
  kMaxPoolingBlock = 4,
  kDenseBlock = 5,
  kGlobalAveragePoolingBlock = 6,
  kAddBlock = 7,
  kUpsampleBlock = 8,
  kAvgPoolingBlock = 9,
  kLSTMBlock = 10,
  kScaleBlock = 11,
  kTransposeBlock = 12,
  kMatMulBlock = 13,
  kSliceBlock = 14,
  kConvTransposeBlock = 15,
  kReshapeBlock = 16,
  kSigmoidBlock = 17,
  kAbsBlock = 18,
  kMulBlock = 19,
};

// Bounds the result_dims and result_size arrays, so a model names at most five results; changing
// it changes sizeof(S_NNHeader), which would then no longer match the 40 words header_size holds
// or the offsets asserted below.
inline constexpr int kMaxResults = 5;

// Int32 fields only, so the struct has no padding and its field order is the word order of the
// array's first 40 words.
struct S_NNHeader {
  std::int32_t head_word0;  // 3
  std::int32_t head_word1;  // 2
  // Under the layout above this is 40 plus every block's header_size and weights_size, since each
  // record is followed directly by its weights and then by the next record.
  std::int32_t total_size;  // words of the whole array
  std::int32_t in_width;
  std::int32_t in_height;
  std::int32_t in_channels;
  // A reader starts at word header_size and finds each next block by stepping past the current
  // one's header_size and then its weights_size words; n_blocks bounds that walk.
  std::int32_t n_blocks;
  std::int32_t header_size;  // 40: word offset of the first block record
  std::int32_t label_dim;
  std::int32_t number_of_boxes;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t out_filters;
  std::int32_t nnet_type;
  // How many results the model returns; at most kMaxResults, as result_dims and result_size have
  // no more rows.
  std::int32_t n_results;
  // Per result: width, height, channels, and the LSTM sequence length (Y),
  // 0 (Y_h, Y_c) or 1 (any other kind).
  std::int32_t result_dims[kMaxResults][4];
  std::int32_t result_size[kMaxResults];  // floats the board writes per result
};
// 15 scalar words (60 bytes), then 5 × 4 words of result_dims (80 bytes) and 5 of result_size (20
// bytes): 160 bytes, the 40 words header_size names.
static_assert(sizeof(S_NNHeader) == 160);
// These asserts pin the header words at the byte positions readers of the flat array index by; an
// inserted or reordered field fails here.
static_assert(offsetof(S_NNHeader, total_size) == 8);
static_assert(offsetof(S_NNHeader, in_width) == 12);
static_assert(offsetof(S_NNHeader, n_blocks) == 24);
static_assert(offsetof(S_NNHeader, header_size) == 28);
static_assert(offsetof(S_NNHeader, label_dim) == 32);
static_assert(offsetof(S_NNHeader, out_width) == 40);
static_assert(offsetof(S_NNHeader, nnet_type) == 52);
static_assert(offsetof(S_NNHeader, n_results) == 56);
// 15 scalar words × 4 bytes = 60.
static_assert(offsetof(S_NNHeader, result_dims) == 60);
// 60 + 5 × 4 × 4 = 140.
static_assert(offsetof(S_NNHeader, result_size) == 140);

// Channel planes of a result: an LSTM's sequence holds one plane per step
// and direction (its fourth word the steps), its final states one per
// direction (fourth word 0), any other result one per channel (fourth 1).
constexpr std::int64_t ResultPlanes(const std::int32_t (&dims)[4]) {
  // Widened to 64 bits before multiplying, so the product of two int32 words cannot overflow.
  // Examples: channels 2 with fourth word 10 gives 20 planes; a fourth word of 0 or 1, or any
  // negative one, gives the 2 channels alone.
  return std::int64_t{dims[2]} * (dims[3] > 1 ? dims[3] : 1);
}

// The common prefix of every block record: a reader looks at func_type first and only then takes
// the record as its kind's struct, whose own fields start right behind this prefix at byte 152.
struct S_FuncHeader {
  std::int32_t func_type;  // BlockType
  std::int32_t index;      // reader node the block was made from
  // Room for 32 sources at most; a block with more cannot be written in this record.
  std::int32_t inputs[32];
  // Which kinds may do so is set per kind by network_input in block_kinds.h.
  std::int32_t n_inputs;      // 0: the block reads the network input
  // RecordWords in block_kinds.h derives it as bytes / 4 rounded up to even: S_SigmoidHeader's 164
  // bytes give 41 words, stored as 42 with the last a zero pad word.
  std::int32_t header_size;   // record words, even
  std::int32_t weights_size;  // weight words after the record, a multiple of 64
  // For an LSTM this word is decoded by LSTMResults below.
  std::int32_t is_output;     // see LSTMResults
};
// 2 words, 32 of inputs and 4 more make 38 words, 152 bytes; every kind's first own field is
// asserted at 152.
static_assert(sizeof(S_FuncHeader) == 152);
static_assert(offsetof(S_FuncHeader, index) == 4);
static_assert(offsetof(S_FuncHeader, inputs) == 8);
// 8 + 32 × 4 = 136.
static_assert(offsetof(S_FuncHeader, n_inputs) == 136);
static_assert(offsetof(S_FuncHeader, header_size) == 140);
static_assert(offsetof(S_FuncHeader, weights_size) == 144);
static_assert(offsetof(S_FuncHeader, is_output) == 148);

// An LSTM's results, one bit each for Y, Y_h and Y_c, from its record's
// is_output: 1 (as stored models hold it) returns all three; a part of them
// is written as kSelectedLSTMResults with their bits.
inline constexpr std::int32_t kAllLSTMResults = 7;
// A flag bit above the three result bits (7). It is needed because a stored 1 means all three:
// selecting only the result on bit 1 is stored as 8 | 1 = 9, not as 1.
inline constexpr std::int32_t kSelectedLSTMResults = 8;
// Traces: 0 gives 0; 1 has no flag bit and gives 7; 9 gives 9 & 7 = 1; 13 gives 5. Any nonzero
// value without bit 8, such as 2, also gives all three.
constexpr std::int32_t LSTMResults(std::int32_t is_output) {
  if (is_output == 0) return 0;
  return (is_output & kSelectedLSTMResults) != 0 ? is_output & kAllLSTMResults : kAllLSTMResults;
}
// Inverse of LSTMResults for 0 through 7: 7 gives 1, 5 gives 13, 0 gives 0, and LSTMResults turns
// each back into the same set. Bits above 7 in results are kept and do not survive that round
// trip.
constexpr std::int32_t LSTMIsOutput(std::int32_t results) {
  if (results == 0) return 0;
  return results == kAllLSTMResults ? 1 : kSelectedLSTMResults | results;
}

// Eight words behind the prefix, 184 bytes. block_kinds.h gives Concat no channel word, so the
// engine links it with the sum of its sources' channels, not with n_filters here.
struct S_ConcatHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t axis;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  std::int32_t even_out_width;
};
static_assert(sizeof(S_ConcatHeader) == 184);
static_assert(offsetof(S_ConcatHeader, width) == 152);
static_assert(offsetof(S_ConcatHeader, height) == 156);
static_assert(offsetof(S_ConcatHeader, axis) == 160);
static_assert(offsetof(S_ConcatHeader, out_width) == 164);
static_assert(offsetof(S_ConcatHeader, out_height) == 168);
static_assert(offsetof(S_ConcatHeader, n_filters) == 172);
static_assert(offsetof(S_ConcatHeader, n_in_channels) == 176);
static_assert(offsetof(S_ConcatHeader, even_out_width) == 180);

// The fields a convolution and a transposed convolution share, tiling
// included.
struct ConvolutionFields {
  // ConvolutionFields is 46 words (184 bytes) and sits at byte 152 of both records that embed it,
  // so a field added, removed or reordered here moves every later field in both and trips the
  // offset asserts of S_ConvolutionHeader.
  std::int32_t width;
  std::int32_t height;
  std::int32_t kernel_size;  // side of a square kernel, else 0
  std::int32_t kernel_width;
  std::int32_t kernel_height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  std::int32_t stride;  // stride_w when it equals stride_h, else 0
  std::int32_t stride_w;
  std::int32_t stride_h;
  std::int32_t pad;  // pad_w when it equals pad_h, else 0
  std::int32_t pad_w;
  std::int32_t pad_h;
  // Holds an ActivationKind; block_kinds.h records this offset and relu_value's for both
  // convolution kinds, and a convolution applies ReLU, leaky and slope activations.
  std::int32_t use_relu;
  // reserved_208, reserved_220 and reserved_224 hold their words so the fields behind them stay at
  // the offsets asserted below; each name is its byte offset in S_ConvolutionHeader.
  std::int32_t reserved_208;
  std::int32_t filters_aligned;
  std::int32_t kernel_area;
  std::int32_t reserved_220;
  std::int32_t reserved_224;
  std::int32_t group_channels;
  std::int32_t tile_pixels;
  std::int32_t tile_rows;
  std::int32_t full_tiles;
  std::int32_t rest_pixels;
  std::int32_t rest_rows;
  std::int32_t channel_groups;
  std::int32_t rest_channels;
  std::int32_t group_rows;
  std::int32_t filters_per_row;
  std::int32_t group_words;
  std::int32_t group_words_aligned;
  std::int32_t even_width;
  // When a convolution reads a 1 x 1 source as one vector, block_kinds.h has it find each channel
  // at this distance.
  std::int32_t input_plane_words;
  std::int32_t input_tile_step;
  std::int32_t input_tile_words;
  std::int32_t input_rest_words;
  std::int32_t input_tile_advance;
  std::int32_t input_tile_rows;
  std::int32_t input_rest_rows;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t even_out_width;
  std::int32_t output_tile_words;
  std::int32_t output_tile_words_aligned;
  std::int32_t output_plane_words;
  // The last shared word, at byte 332 of both records; RowsAreSound requires a kind that records
  // use_relu's offset to record this one as well.
  float relu_value;
};

// 152 + 184 = 336 bytes, 84 words, already even.
struct S_ConvolutionHeader {
  S_FuncHeader func;
  ConvolutionFields conv;
};
static_assert(sizeof(S_ConvolutionHeader) == 336);
// Adds conv's offset in the record to the field's offset in ConvolutionFields, so each check is on
// the absolute byte position readers use; the macro is undefined after the transposed record.
#define KOVA_QB3340_CONV_OFFSET(record, field, bytes) \
  static_assert(offsetof(record, conv) + offsetof(ConvolutionFields, field) == (bytes))
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, width, 152);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, height, 156);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, kernel_size, 160);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, kernel_width, 164);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, kernel_height, 168);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, n_filters, 172);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, n_in_channels, 176);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, stride, 180);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, stride_w, 184);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, stride_h, 188);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, pad, 192);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, pad_w, 196);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, pad_h, 200);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, use_relu, 204);
// The word at 208 is reserved_208 and is left unasserted; it follows from use_relu at 204 and
// filters_aligned at 212.
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, filters_aligned, 212);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, kernel_area, 216);
// kernel_area at 216 and the two reserved words at 220 and 224 put group_channels at 228.
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, group_channels, 228);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, tile_pixels, 232);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, tile_rows, 236);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, full_tiles, 240);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, rest_pixels, 244);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, rest_rows, 248);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, channel_groups, 252);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, rest_channels, 256);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, group_rows, 260);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, filters_per_row, 264);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, group_words, 268);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, group_words_aligned, 272);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, even_width, 276);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_plane_words, 280);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_tile_step, 284);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_tile_words, 288);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_rest_words, 292);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_tile_advance, 296);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_tile_rows, 300);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, input_rest_rows, 304);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, out_width, 308);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, out_height, 312);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, even_out_width, 316);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, output_tile_words, 320);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, output_tile_words_aligned, 324);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, output_plane_words, 328);
KOVA_QB3340_CONV_OFFSET(S_ConvolutionHeader, relu_value, 332);

// The same prefix and ConvolutionFields, then the block's input size: 344 bytes, 86 record words.
// block_kinds.h links it by conv.n_in_channels, not n_filters, and marks it as computing nothing.
struct S_ConvTransposeHeader {
  S_FuncHeader func;
  ConvolutionFields conv;  // width, height: the result the tiling works on
  std::int32_t width0;     // the block's input width
  std::int32_t height0;
};
static_assert(sizeof(S_ConvTransposeHeader) == 344);
// Only the first and last shared field are asserted here: conv is one struct at the same offset
// 152 as in S_ConvolutionHeader, so the rest follow from the checks above.
KOVA_QB3340_CONV_OFFSET(S_ConvTransposeHeader, width, 152);
KOVA_QB3340_CONV_OFFSET(S_ConvTransposeHeader, relu_value, 332);
// Right behind the 184 bytes of conv: 152 + 184 = 336.
static_assert(offsetof(S_ConvTransposeHeader, width0) == 336);
static_assert(offsetof(S_ConvTransposeHeader, height0) == 340);
#undef KOVA_QB3340_CONV_OFFSET

// Sixteen words behind the prefix, 216 bytes. The combined kernel_size, stride and pad hold 0 when
// width and height differ, so a reader needing both sides uses the per-side fields at the end. It
// carries no activation; block_kinds.h moves a ReLU after it onto its source.
struct S_MaxPoolingHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t even_out_width;
  std::int32_t kernel_size;  // kernel_w when it equals kernel_h, else 0
  std::int32_t n_in_channels;
  std::int32_t stride;  // stride_w when it equals stride_h, else 0
  std::int32_t pad;     // pad_w when it equals pad_h, else 0
  std::int32_t pad_right_bottom;
  std::int32_t kernel_w;
  std::int32_t kernel_h;
  std::int32_t stride_w;
  std::int32_t stride_h;
  std::int32_t pad_w;
  std::int32_t pad_h;
};
// 152 + 16 × 4 = 216 bytes, 54 words, already even.
static_assert(sizeof(S_MaxPoolingHeader) == 216);
static_assert(offsetof(S_MaxPoolingHeader, width) == 152);
static_assert(offsetof(S_MaxPoolingHeader, height) == 156);
static_assert(offsetof(S_MaxPoolingHeader, out_width) == 160);
static_assert(offsetof(S_MaxPoolingHeader, out_height) == 164);
static_assert(offsetof(S_MaxPoolingHeader, even_out_width) == 168);
static_assert(offsetof(S_MaxPoolingHeader, kernel_size) == 172);
static_assert(offsetof(S_MaxPoolingHeader, n_in_channels) == 176);
static_assert(offsetof(S_MaxPoolingHeader, stride) == 180);
static_assert(offsetof(S_MaxPoolingHeader, pad) == 184);
static_assert(offsetof(S_MaxPoolingHeader, pad_right_bottom) == 188);
static_assert(offsetof(S_MaxPoolingHeader, kernel_w) == 192);
static_assert(offsetof(S_MaxPoolingHeader, kernel_h) == 196);
static_assert(offsetof(S_MaxPoolingHeader, stride_w) == 200);
static_assert(offsetof(S_MaxPoolingHeader, stride_h) == 204);
static_assert(offsetof(S_MaxPoolingHeader, pad_w) == 208);
static_assert(offsetof(S_MaxPoolingHeader, pad_h) == 212);

// How a dense or matmul block splits its filter rows into chunks.
struct FilterChunks {
  // FilterChunks is nine words shared by Dense (at byte 176) and MatMul (at byte 184); changing it
  // moves relu_value and the asserted sizes of both records.
  std::int32_t row_words;
  std::int32_t filters_even;
  std::int32_t chunk_filters;
  std::int32_t full_chunks;
  std::int32_t rest_filters;
  std::int32_t chunk_words_aligned;
  std::int32_t rest_words_aligned;
  std::int32_t bias_words;
  std::int32_t chunk_words;
};

// Six words, nine of chunks and relu_value: 16 words behind the prefix, 216 bytes. The engine
// takes a dense block's channel count from n_filters.
struct S_DenseHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  // A dense block applies ReLU, leaky and slope activations, as a convolution does.
  std::int32_t use_relu;
  std::int32_t has_bias;
  FilterChunks chunks;
  float relu_value;
};
static_assert(sizeof(S_DenseHeader) == 216);
static_assert(offsetof(S_DenseHeader, width) == 152);
static_assert(offsetof(S_DenseHeader, height) == 156);
static_assert(offsetof(S_DenseHeader, n_filters) == 160);
static_assert(offsetof(S_DenseHeader, n_in_channels) == 164);
static_assert(offsetof(S_DenseHeader, use_relu) == 168);
static_assert(offsetof(S_DenseHeader, has_bias) == 172);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, row_words) == 176);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, filters_even) == 180);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, chunk_filters) == 184);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, full_chunks) == 188);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, rest_filters) == 192);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, chunk_words_aligned) == 196);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, rest_words_aligned) == 200);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, bias_words) == 204);
static_assert(offsetof(S_DenseHeader, chunks) + offsetof(FilterChunks, chunk_words) == 208);
static_assert(offsetof(S_DenseHeader, relu_value) == 212);

// Five words, 172 bytes: 43 words, stored as header_size 44 with one pad word. It carries no
// activation fields.
struct S_GlobalAveragePoolingHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t n_in_channels;
};
static_assert(sizeof(S_GlobalAveragePoolingHeader) == 172);
static_assert(offsetof(S_GlobalAveragePoolingHeader, width) == 152);
static_assert(offsetof(S_GlobalAveragePoolingHeader, height) == 156);
static_assert(offsetof(S_GlobalAveragePoolingHeader, out_width) == 160);
static_assert(offsetof(S_GlobalAveragePoolingHeader, out_height) == 164);
static_assert(offsetof(S_GlobalAveragePoolingHeader, n_in_channels) == 168);

// Five words, 172 bytes, 44 record words as block_kinds.h asserts. Mul uses this same layout, so a
// change here changes both kinds.
struct S_AddHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_in_channels;
  // Add applies ReLU and leaky activations but not slope, so AppliesActivation returns false for
  // kSlopeActivation on an Add.
  std::int32_t use_relu;
  float relu_value;
};
static_assert(sizeof(S_AddHeader) == 172);
static_assert(offsetof(S_AddHeader, width) == 152);
static_assert(offsetof(S_AddHeader, height) == 156);
static_assert(offsetof(S_AddHeader, n_in_channels) == 160);
static_assert(offsetof(S_AddHeader, use_relu) == 164);
static_assert(offsetof(S_AddHeader, relu_value) == 168);

// The record keeps the board program's own spelling.
struct S_UpsamleHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_in_channels;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t stride;  // the integer factor
};
static_assert(sizeof(S_UpsamleHeader) == 176);
static_assert(offsetof(S_UpsamleHeader, width) == 152);
static_assert(offsetof(S_UpsamleHeader, height) == 156);
static_assert(offsetof(S_UpsamleHeader, n_in_channels) == 160);
static_assert(offsetof(S_UpsamleHeader, out_width) == 164);
static_assert(offsetof(S_UpsamleHeader, out_height) == 168);
static_assert(offsetof(S_UpsamleHeader, stride) == 172);

// Eleven words, 196 bytes: 49 words rounded to 50, as block_kinds.h asserts. Unlike the max
// pooling record it has no per-side kernel, stride or pad words.
struct S_AvgPoolingHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t even_out_width;
  std::int32_t kernel_size;
  std::int32_t n_in_channels;
  std::int32_t stride;
  std::int32_t pad;
  std::int32_t pad_right_bottom;
  std::int32_t count_include_pad;
};
static_assert(sizeof(S_AvgPoolingHeader) == 196);
static_assert(offsetof(S_AvgPoolingHeader, width) == 152);
static_assert(offsetof(S_AvgPoolingHeader, height) == 156);
static_assert(offsetof(S_AvgPoolingHeader, out_width) == 160);
static_assert(offsetof(S_AvgPoolingHeader, out_height) == 164);
static_assert(offsetof(S_AvgPoolingHeader, even_out_width) == 168);
static_assert(offsetof(S_AvgPoolingHeader, kernel_size) == 172);
static_assert(offsetof(S_AvgPoolingHeader, n_in_channels) == 176);
static_assert(offsetof(S_AvgPoolingHeader, stride) == 180);
static_assert(offsetof(S_AvgPoolingHeader, pad) == 184);
static_assert(offsetof(S_AvgPoolingHeader, pad_right_bottom) == 188);
static_assert(offsetof(S_AvgPoolingHeader, count_include_pad) == 192);

// Twelve words, then sixteen reserved: 264 bytes, 66 record words. block_kinds.h takes the LSTM's
// channel count from seq_length, and ResultPlanes multiplies a sequence result's channels by its
// steps.
struct S_LSTMHeader {
  S_FuncHeader func;
  std::int32_t input_size;
  std::int32_t batch_size;
  std::int32_t seq_length;
  std::int32_t hidden_size;
  std::int32_t direction;  // 0 forward, 1 reverse, 2 bidirectional
  std::int32_t directions_number;
  // Sizes of the weight regions, in their order.
  std::int32_t w_words;
  std::int32_t r_words;
  std::int32_t b_words;
  std::int32_t initial_h_words;
  std::int32_t initial_c_words;
  std::int32_t p_words;
  // Fills bytes 200 to 263, so the record ends at 264.
  std::int32_t reserved_200[16];
};
static_assert(sizeof(S_LSTMHeader) == 264);
static_assert(offsetof(S_LSTMHeader, input_size) == 152);
static_assert(offsetof(S_LSTMHeader, batch_size) == 156);
static_assert(offsetof(S_LSTMHeader, seq_length) == 160);
static_assert(offsetof(S_LSTMHeader, hidden_size) == 164);
static_assert(offsetof(S_LSTMHeader, direction) == 168);
static_assert(offsetof(S_LSTMHeader, directions_number) == 172);
static_assert(offsetof(S_LSTMHeader, w_words) == 176);
static_assert(offsetof(S_LSTMHeader, r_words) == 180);
static_assert(offsetof(S_LSTMHeader, b_words) == 184);
static_assert(offsetof(S_LSTMHeader, initial_h_words) == 188);
static_assert(offsetof(S_LSTMHeader, initial_c_words) == 192);
static_assert(offsetof(S_LSTMHeader, p_words) == 196);
static_assert(offsetof(S_LSTMHeader, reserved_200) == 200);

// Six words, 176 bytes, 44 record words; it carries no activation fields.
struct S_ScaleHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_in_channels;
  std::int32_t has_bias;
  std::int32_t scale_words;  // word offset of the bias values
  std::int32_t bias_words_scale;
};
static_assert(sizeof(S_ScaleHeader) == 176);
static_assert(offsetof(S_ScaleHeader, width) == 152);
static_assert(offsetof(S_ScaleHeader, height) == 156);
static_assert(offsetof(S_ScaleHeader, n_in_channels) == 160);
static_assert(offsetof(S_ScaleHeader, has_bias) == 164);
static_assert(offsetof(S_ScaleHeader, scale_words) == 168);
static_assert(offsetof(S_ScaleHeader, bias_words_scale) == 172);

// Thirteen words, 204 bytes: 51 words rounded to 52, as asserted in block_kinds.h. The engine
// computes nothing for a Transpose and links it by n_filters; an LSTM that reads a Transpose reads
// the Transpose's source as it lies instead.
struct S_TransposeHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  std::int32_t even_out_width;
  std::int32_t transpose_dim_num;
  std::int32_t transpose_perm[5];
};
static_assert(sizeof(S_TransposeHeader) == 204);
static_assert(offsetof(S_TransposeHeader, width) == 152);
static_assert(offsetof(S_TransposeHeader, height) == 156);
static_assert(offsetof(S_TransposeHeader, out_width) == 160);
static_assert(offsetof(S_TransposeHeader, out_height) == 164);
static_assert(offsetof(S_TransposeHeader, n_filters) == 168);
static_assert(offsetof(S_TransposeHeader, n_in_channels) == 172);
static_assert(offsetof(S_TransposeHeader, even_out_width) == 176);
static_assert(offsetof(S_TransposeHeader, transpose_dim_num) == 180);
static_assert(offsetof(S_TransposeHeader, transpose_perm) == 184);

// Eight words, nine of chunks and relu_value: 18 words, 224 bytes, 56 record words. It carries
// use_relu and relu_value, but its row in block_kinds.h applies no activation, so
// AppliesActivation returns false for any nonzero use_relu.
struct S_MatMulHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  std::int32_t use_relu;
  std::int32_t has_bias;
  FilterChunks chunks;
  float relu_value;
};
static_assert(sizeof(S_MatMulHeader) == 224);
static_assert(offsetof(S_MatMulHeader, width) == 152);
static_assert(offsetof(S_MatMulHeader, height) == 156);
static_assert(offsetof(S_MatMulHeader, out_width) == 160);
static_assert(offsetof(S_MatMulHeader, out_height) == 164);
static_assert(offsetof(S_MatMulHeader, n_filters) == 168);
static_assert(offsetof(S_MatMulHeader, n_in_channels) == 172);
static_assert(offsetof(S_MatMulHeader, use_relu) == 176);
static_assert(offsetof(S_MatMulHeader, has_bias) == 180);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, row_words) == 184);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, filters_even) == 188);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, chunk_filters) == 192);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, full_chunks) == 196);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, rest_filters) == 200);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, chunk_words_aligned) ==
              204);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, rest_words_aligned) == 208);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, bias_words) == 212);
static_assert(offsetof(S_MatMulHeader, chunks) + offsetof(FilterChunks, chunk_words) == 216);
static_assert(offsetof(S_MatMulHeader, relu_value) == 220);

// Eight words, 184 bytes, 46 record words; block_kinds.h marks it as computing nothing.
struct S_SliceHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_in_channels;
  std::int32_t slice_dim_num;
  std::int32_t slice_starts[2];  // along the height, along the width
  std::int32_t slice_ends[2];
};
static_assert(sizeof(S_SliceHeader) == 184);
static_assert(offsetof(S_SliceHeader, width) == 152);
static_assert(offsetof(S_SliceHeader, height) == 156);
static_assert(offsetof(S_SliceHeader, n_in_channels) == 160);
static_assert(offsetof(S_SliceHeader, slice_dim_num) == 164);
static_assert(offsetof(S_SliceHeader, slice_starts) == 168);
static_assert(offsetof(S_SliceHeader, slice_ends) == 176);

// Same size as S_TransposeHeader, 204 bytes, with shape in place of transpose_perm; it computes
// nothing, and the engine links it by n_filters.
struct S_ReshapeHeader {
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t out_width;
  std::int32_t out_height;
  std::int32_t n_filters;
  std::int32_t n_in_channels;
  std::int32_t even_out_width;
  std::int32_t shape_dim_num;
  std::int32_t shape[5];
};
static_assert(sizeof(S_ReshapeHeader) == 204);
static_assert(offsetof(S_ReshapeHeader, width) == 152);
static_assert(offsetof(S_ReshapeHeader, height) == 156);
static_assert(offsetof(S_ReshapeHeader, out_width) == 160);
static_assert(offsetof(S_ReshapeHeader, out_height) == 164);
static_assert(offsetof(S_ReshapeHeader, n_filters) == 168);
static_assert(offsetof(S_ReshapeHeader, n_in_channels) == 172);
static_assert(offsetof(S_ReshapeHeader, even_out_width) == 176);
static_assert(offsetof(S_ReshapeHeader, shape_dim_num) == 180);
static_assert(offsetof(S_ReshapeHeader, shape) == 184);

// One plane in, one plane out: the layout of Sigmoid and Abs.
struct S_SigmoidHeader {
  // Three words, 164 bytes: 41 words, which header_size stores as 42 with one zero pad word.
  // Sigmoid and Abs read a 1 x 1 source as one row only from one block, never from behind a
  // channel Concat.
  S_FuncHeader func;
  std::int32_t width;
  std::int32_t height;
  std::int32_t n_in_channels;
};
static_assert(sizeof(S_SigmoidHeader) == 164);
static_assert(offsetof(S_SigmoidHeader, width) == 152);
static_assert(offsetof(S_SigmoidHeader, height) == 156);
static_assert(offsetof(S_SigmoidHeader, n_in_channels) == 160);

using S_AbsHeader = S_SigmoidHeader;

// Mul takes the Add block's layout.
using S_MulHeader = S_AddHeader;

}  // namespace kova::qb3340
