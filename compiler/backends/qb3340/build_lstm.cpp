// The LSTM block: its sizes, and its weights as six regions (W, R, B,
// initial_h, initial_c, P), the gate blocks in the model's order.

#include <algorithm>

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// Because the board reads two rows at a time, a row pitch above 32768 words cannot fit.
constexpr std::int64_t kRowLimit = 65536;  // words the board reads a gate row from

// CountRule for an LSTM's array. A count without its values is an array the
// reader found no constant it reads for: one the graph computes, or one of
// another type than float and float16.
std::string ArrayRule(std::string_view what, const std::string& needed, std::int64_t given,
                      const void* data) {
  // The constants hint is added only when Missing reports a count without data.
  return CountRule(what, needed, given, data) +
         (Missing(data, given) ? ": the kit reads an LSTM's arrays from constants of float or "
                                 "float16"
                               : "");
}

// Copies `rows` rows of `width` values from source, row after row, into
// rows `pitch` words apart.
void CopyRows(const float* source, std::int64_t rows, std::int64_t width, std::int64_t pitch,
              float* destination) {
  // Each row starts pitch words after the last, so when the pitch is larger than the width the gap
  // words are left as they were; for example width 3 with pitch 4 leaves every fourth word
  // untouched.
  for (std::int64_t row = 0; row < rows; ++row) {
    std::copy_n(source + row * width, width, destination + row * pitch);
  }
}

}  // namespace

// lstm_input_dims is read in the order sequence length, batch, input size. The direction sets how
// many directions the weights cover, and PackLSTMWeights lays them out.
void KOVA_QB3340_Loader::BuildLSTM(const onnx_node& node) {
  constexpr std::string_view kKind = "LSTM";
  auto& record = AppendRecord<S_LSTMHeader>(node, kLSTMBlock, "S_LSTMHeader", kKind, true);
  record.input_size = AtLeastOne(node.lstm_input_dims[2], "Input Size", kKind);
  record.seq_length = AtLeastOne(node.lstm_input_dims[0], "Seq Length", kKind);
  record.batch_size = AtLeastOne(node.lstm_input_dims[1], "Batch Size", kKind);
  record.hidden_size = AtLeastOne(node.lstm_hidden_size, "Hidden Size", kKind);
  record.direction = NotNegative(node.lstm_direction, "Direction", kKind);
  ThrowIf(record.direction > 2, WrongText("Direction", kKind),
          "direction is 0 (forward), 1 (reverse) or 2 (both), and it is " +
              std::to_string(record.direction));
  // Direction 2 gives 2 directions and 0 or 1 gives 1, so this AtLeastOne never throws.
  record.directions_number = AtLeastOne(record.direction == 2 ? 2 : 1, "Directions Number", kKind);
  PackLSTMWeights(node, record);
  FinishBlock(record.func);
}

// The weights are laid out as six regions one after another: W, R, B, initial_h, initial_c and P.
// W and R are required. The other four may be absent, and when present each must have exactly the
// block's count of values.
void KOVA_QB3340_Loader::PackLSTMWeights(const onnx_node& node, S_LSTMHeader& record) {
  const std::int64_t directions = record.directions_number;
  const std::int64_t input = record.input_size, hidden = record.hidden_size;
  // Each direction has 4 gates, so a model with both directions has 8 gate blocks.
  const std::int64_t gates = 4 * directions;
  // W and R hold hidden rows of each gate: any other count is no LSTM of
  // this size.
  const std::int64_t w_needed = Product(gates * hidden, input);
  const std::string gate_rows = std::to_string(gates) + " x " + std::to_string(hidden) + " x ";
  // The case of a right count with no data is checked first, so its message can add the hint about
  // constants; the check below handles a wrong count.
  ThrowIf(node.lstm_w_number == w_needed && node.lstm_w == nullptr,
          "Wrong size of weights in LSTM block.",
          ArrayRule("W", gate_rows + std::to_string(input) + " = " + std::to_string(w_needed),
                    node.lstm_w_number, node.lstm_w));
  // The first source's computed kind, or -1 when the node has no source, goes into the message.
  ThrowIf(node.lstm_w_number != w_needed, "Wrong size of weights in LSTM block.",
          LSTMWeightsRule(gates, hidden, input, w_needed, node.lstm_w_number,
                          node.sources_number > 0 ? ComputedKind(node.sources[0]) : -1));
  // R must have both its exact count of hidden x hidden per gate and its data.
  ThrowIf(node.lstm_r_number != Product(gates * hidden, hidden) || node.lstm_r == nullptr,
          "Wrong size of biases in LSTM block.",
          ArrayRule("R",
                    gate_rows + std::to_string(hidden) + " = " +
                        std::to_string(Product(gates * hidden, hidden)),
                    node.lstm_r_number, node.lstm_r));
  // Rows are stored at even pitches, so hidden 5 is stored 6 words apart.
  const std::int64_t input_pitch = Even(input), hidden_pitch = Even(hidden);

  // The board reads two gate rows at a time from one stretch of words.
  const auto rows_fit = [](std::string_view what, std::int64_t pitch) {
    return "two gate rows of " + std::string(what) + ", " + std::to_string(pitch) +
           " words each, must fit the " + std::to_string(kRowLimit) +
           " words the board reads them from";
  };
  // After the count check, rows_w equals hidden. Each gate's W region holds rows_w rounded up to
  // even rows at input_pitch, then passes through Round64; for example input 3 and hidden 5 give 4
  // x 6 = 24 words before Round64.
  const std::int64_t rows_w = node.lstm_w_number / (gates * input);
  const std::int64_t w_gate = Round64(input_pitch * Even(rows_w));
  // The division is a test that two rows fit within kRowLimit, without forming the product 2 x
  // pitch.
  ThrowIf(kRowLimit / input_pitch < 2, "Filters too long in LSTM block.",
          rows_fit("W (input_size, rounded up to even)", input_pitch));
  const std::int64_t rows_r = node.lstm_r_number / (gates * hidden);
  const std::int64_t r_gate = Round64(hidden_pitch * Even(rows_r));
  ThrowIf(kRowLimit / hidden_pitch < 2, "Filters too long in LSTM block.",
          rows_fit("R (hidden_size, rounded up to even)", hidden_pitch));

  // B, initial_h and initial_c are read whole: a shorter array than the
  // block's rows (or a count without data) is refused rather than read
  // past its end.
  const std::int64_t b_rows = 8 * directions;
  // initial_h and initial_c hold one row of hidden values per direction and batch entry.
  const std::int64_t state_rows = directions * record.batch_size;
  const std::int64_t state_values = Product(state_rows, hidden);
  const std::int64_t state_words = Product(state_rows, hidden_pitch);
  // A count of 0 means the array is absent and passes. Any other count must be exactly the needed
  // number and come with data.
  const auto short_of = [](const float* data, std::int32_t count, std::int64_t needed) {
    return count != 0 && (count != needed || data == nullptr);
  };
  const auto none_or = [](std::string_view shape, std::int64_t values) {
    return "none or " + std::string(shape) + " = " + std::to_string(values);
  };
  const std::string dirs = std::to_string(directions), hidden_text = std::to_string(hidden);
  // B holds 8 rows of hidden values per direction, the input and recurrence biases of the 4 gates.
  ThrowIf(short_of(node.lstm_b, node.lstm_b_number, b_rows * hidden),
          "Wrong size of B in LSTM block.",
          ArrayRule("B", none_or(dirs + " x 8 x " + hidden_text, b_rows * hidden),
                    node.lstm_b_number, node.lstm_b));
  const std::string state = dirs + " x " + std::to_string(record.batch_size) + " x " + hidden_text;
  ThrowIf(short_of(node.lstm_initial_h, node.lstm_initial_h_number, state_values),
          "Wrong size of initial_h in LSTM block.",
          ArrayRule("initial_h", none_or(state, state_values), node.lstm_initial_h_number,
                    node.lstm_initial_h));
  ThrowIf(short_of(node.lstm_initial_c, node.lstm_initial_c_number, state_values),
          "Wrong size of initial_c in LSTM block.",
          ArrayRule("initial_c", none_or(state, state_values), node.lstm_initial_c_number,
                    node.lstm_initial_c));
  // P holds 3 rows of hidden values per direction.
  ThrowIf(short_of(node.lstm_p, node.lstm_p_number, 3 * directions * hidden),
          "Wrong size of P in LSTM block.",
          ArrayRule("P", none_or(dirs + " x 3 x " + hidden_text, 3 * directions * hidden),
                    node.lstm_p_number, node.lstm_p));
  // Round64 is applied only to an array that is present. An absent B, initial_h or initial_c still
  // reserves its unrounded word count, while an absent P reserves 0 words because p_rows is 0.
  const auto given = [](std::int32_t count, std::int64_t words) {
    return count != 0 ? Round64(words) : words;
  };
  const std::int64_t p_rows = node.lstm_p_number / hidden;
  const std::int64_t regions[6] = {gates * w_gate,
                                   gates * r_gate,
                                   given(node.lstm_b_number, b_rows * hidden_pitch),
                                   given(node.lstm_initial_h_number, state_words),
                                   given(node.lstm_initial_c_number, state_words),
                                   given(node.lstm_p_number, hidden_pitch * p_rows)};
  // For example hidden 5 and input 3 need 22 x 6 + 4 = 136 floats, which must not exceed
  // kSliceFloats.
  ThrowIf(!LstmStepFitsSlice(input, hidden), "Input size too long.",
          "one step's vectors must fit a slice: 22 x " + std::to_string(Even(hidden)) + " + " +
              std::to_string(Even(input)) + " = " +
              std::to_string(22 * Even(hidden) + Even(input)) +
              " floats of hidden state and "
              "input (sizes rounded up to even) exceed " +
              std::to_string(kSliceFloats) + ": use a smaller hidden size");

  // The buffer is the sum of the six regions, each with its padding, in the order they are copied
  // below.
  std::int64_t size = 0;
  for (const std::int64_t words : regions) size += words;
  const BlockWeights& weights = AppendWeights(size, "Wrong size of weights in LSTM block.",
                                              "Error allocate memory for LSTM Weights.");
  // Each region's word count is stored in the record in the same order as the regions array.
  std::int32_t* sizes[6] = {&record.w_words,         &record.r_words,         &record.b_words,
                            &record.initial_h_words, &record.initial_c_words, &record.p_words};
  for (int r = 0; r < 6; ++r) *sizes[r] = static_cast<std::int32_t>(regions[r]);

  // region moves on by each region's full reserved size, so every region starts at the offset
  // recorded in the sizes above, whether or not anything was copied into it.
  float* region = weights.data.get();
  // Each gate's rows are copied to the start of that gate's padded block of w_gate words.
  for (std::int64_t gate = 0; gate < gates; ++gate) {
    CopyRows(node.lstm_w + gate * rows_w * input, rows_w, input, input_pitch,
             region + gate * w_gate);
  }
  region += regions[0];
  for (std::int64_t gate = 0; gate < gates; ++gate) {
    CopyRows(node.lstm_r + gate * rows_r * hidden, rows_r, hidden, hidden_pitch,
             region + gate * r_gate);
  }
  region += regions[1];
  // An absent array copies nothing, so its region keeps whatever AppendWeights left in it.
  if (node.lstm_b_number != 0) CopyRows(node.lstm_b, b_rows, hidden, hidden_pitch, region);
  region += regions[2];
  if (node.lstm_initial_h_number != 0) {
    CopyRows(node.lstm_initial_h, state_rows, hidden, hidden_pitch, region);
  }
  region += regions[3];
  if (node.lstm_initial_c_number != 0) {
    CopyRows(node.lstm_initial_c, state_rows, hidden, hidden_pitch, region);
  }
  region += regions[4];
  if (node.lstm_p_number != 0) CopyRows(node.lstm_p, p_rows, hidden, hidden_pitch, region);
}

}  // namespace kova
