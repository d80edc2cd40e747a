/*
 * Emulates an LSTM block in one or both directions. Init checks that the W, R, B, initial h,
 * initial c and optional peephole regions fit the geometry and the weight span. It places an
 * output of hidden_size x batch_size per time step and direction. Operate zeroes the three
 * outputs; then, per direction, RowsOf finds that direction's rows and RunEntry steps each batch
 * entry through the sequence. Each step forms the gates with Gates, adds the peepholes, applies
 * logistic and tanh, and updates the cell and hidden state in two bank slices. Every hidden state
 * goes to out, and the final hidden and cell states go to out2 and out3.
 */
#include "lstm.h"

#include <algorithm>
#include <cmath>

#include "../plane_layout.h"
#include "kova/qb3340/engine_rules.h"
#include "record_copy.h"

namespace kova::emulator {
namespace {

// The compiler stores the gate blocks of W, R and each half of B in the
// model's order (input, output, forget, cell) and the peepholes as input,
// output, forget; the engine takes input, forget, cell, output and input,
// forget, output.
constexpr int kStoredGate[4] = {0, 2, 3, 1};
// Engine peephole k reads stored row kStoredPeephole[k], so forget (1) takes stored row 2 and
// output (2) stored row 1.
constexpr int kStoredPeephole[3] = {0, 2, 1};

// Accumulates in float from k = 0 upward.
float Dot(const float* row, const float* vector, int n) {
  float sum = 0.0f;
  for (int k = 0; k < n; ++k) sum += row[k] * vector[k];
  return sum;
}

// Computed in double and narrowed, so large arguments become inf rather than a finite float;
// Logistic and HyperbolicTangent test for this.
float Exp(float v) { return static_cast<float>(std::exp(static_cast<double>(v))); }

// e^v / (e^v + 1) and (e^v - e^-v) / (e^v + e^-v), as the engine forms them.
// Once an exponential is no longer a float (|v| above about 88.7) the
// quotient would be inf / inf: the functions have reached their limits there.
float Logistic(float v) {
  const float e = Exp(v);
  // For very negative v, e is 0 and the quotient is 0.
  return std::isinf(e) ? 1.0f : e / (e + 1.0f);
}

float HyperbolicTangent(float v) {
  const float up = Exp(v), down = Exp(-v);
  if (std::isinf(up)) return 1.0f;
  if (std::isinf(down)) return -1.0f;
  return (up - down) / (up + down);
}

}  // namespace

// The regions must hold every gate block, bias, state and peephole row the
// geometry asks for, and one step's vectors must fit the slice the engine
// stages them in.
bool C_LSTM::CheckRegions() const {
  const auto& h = header_copy;
  // Only direction 2 runs both directions, and directions_number must agree with it.
  const std::int64_t directions = h.direction == 2 ? 2 : 1;
  if (h.input_size <= 0 || h.batch_size <= 0 || h.seq_length <= 0 || h.hidden_size <= 0 ||
      h.direction < 0 || h.direction > 2 || h.directions_number != directions) {
    return false;
  }
  const std::int64_t regions[6] = {h.w_words,         h.r_words,         h.b_words,
                                   h.initial_h_words, h.initial_c_words, h.p_words};
  std::int64_t total = 0;
  for (const std::int64_t words : regions) {
    // A negative region would shrink the total compared against weights_.size().
    if (words < 0) return false;
    total += words;
  }
  const std::int64_t in_row = static_cast<std::int64_t>(Even(h.input_size));
  const std::int64_t state_row = static_cast<std::int64_t>(Even(h.hidden_size));
  const std::int64_t gates = 4 * directions;
  const std::int64_t state_words = directions * h.batch_size * state_row;
  // E.g. input_size 3, hidden_size 5 and direction 2 give rows of 4 and 6 floats and 8 gate
  // blocks; W then needs at least 160 words, B at least 96 and P, when present, at least 36.
  return qb3340::LstmStepFitsSlice(h.input_size, h.hidden_size) && h.w_words % gates == 0 &&
         h.r_words % gates == 0 && h.w_words / gates >= h.hidden_size * in_row &&
         h.r_words / gates >= h.hidden_size * state_row && h.b_words >= 2 * gates * state_row &&
         h.initial_h_words >= state_words && h.initial_c_words >= state_words &&
         (h.p_words == 0 || h.p_words >= 3 * directions * state_row) &&
         total <= static_cast<std::int64_t>(weights_.size());
}

bool C_LSTM::Init(std::span<const std::uint32_t> record, std::span<const float> weights) {
  header_copy = CopyRecord<qb3340::S_LSTMHeader>(record);
  weights_ = weights;
  const auto& h = header_copy;
  // Each time step is one input channel, so the source needs seq_length channels.
  if (!CheckRegions() || SourceChannels(0) < h.seq_length) {
    SetReason(9);
    return false;
  }
  in_row_ = Even(static_cast<std::uint64_t>(h.input_size));
  // One input plane holds one row per batch entry; a state plane likewise holds one row of hidden
  // values per entry.
  in_plane_ = ChannelStride(h.input_size, h.batch_size);
  state_row_ = Even(static_cast<std::uint64_t>(h.hidden_size));
  state_plane_ = ChannelStride(h.hidden_size, h.batch_size);
  const std::uint64_t gates = 4 * static_cast<std::uint64_t>(h.directions_number);
  w_gate_ = static_cast<std::uint64_t>(h.w_words) / gates;
  r_gate_ = static_cast<std::uint64_t>(h.r_words) / gates;
  // Slice 6 holds the hidden, cell and two scratch vectors, and slice 7 the four gate vectors,
  // each state_row_ floats apart.
  vectors_ = context.engine->bank_slices[6];
  gate_values_ = context.engine->bank_slices[7];
  if (!PlaceOutput(qb3340::OutputOf(
          qb3340::kLSTMBlock, {h.hidden_size, h.batch_size, h.seq_length, h.directions_number}))) {
    SetReason(2);
    return false;
  }
  return true;
}

C_LSTM::DirectionRows C_LSTM::RowsOf(int direction) const {
  const auto& h = header_copy;
  const float* w = weights_.data();
  // The regions lie back to back in the weight span in the order W, R, B, initial h, initial c, P.
  const float* r = w + h.w_words;
  const float* b = r + h.r_words;
  const float* initial_h = b + h.b_words;
  const float* initial_c = initial_h + h.initial_h_words;
  const float* p = initial_c + h.initial_c_words;
  DirectionRows rows{};
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t block = 4 * static_cast<std::uint64_t>(direction) + kStoredGate[k];
    rows.w[k] = w + block * w_gate_;
    rows.r[k] = r + block * r_gate_;
    // Each direction has 8 bias blocks, the 4 for W first and then the 4 for R; e.g. direction 1's
    // forget gate (stored 2) uses block 10 and its R bias block 14.
    rows.w_bias[k] = b + (8 * static_cast<std::uint64_t>(direction) + kStoredGate[k]) * state_row_;
    rows.r_bias[k] = rows.w_bias[k] + 4 * state_row_;
  }
  // Without peepholes these rows stay null, which add_peephole takes to mean none.
  for (int k = 0; k < 3 && h.p_words != 0; ++k) {
    rows.peephole[k] =
        p + (3 * static_cast<std::uint64_t>(direction) + kStoredPeephole[k]) * state_row_;
  }
  // The initial states hold batch_size rows per direction; RunEntry adds the entry's own row.
  const std::uint64_t entries = static_cast<std::uint64_t>(direction) * h.batch_size;
  rows.initial_h = initial_h + entries * state_row_;
  rows.initial_c = initial_c + entries * state_row_;
  return rows;
}

void C_LSTM::SyncSigmoidEMU(float* values, int n, bool tanh) {
  for (int k = 0; k < n; ++k) values[k] = tanh ? HyperbolicTangent(values[k]) : Logistic(values[k]);
}

void C_LSTM::SyncVecOperationEMU(const float* a, const float* b, float* result, int n, bool sum) {
  for (int k = 0; k < n; ++k) result[k] = sum ? a[k] + b[k] : a[k] * b[k];
}

// Each gate value is ((W_k·x + B_k) + (R_k·h + B_(4+k))).
void C_LSTM::Gates(const DirectionRows& rows, const float* x, const float* h, float* gates) const {
  const int inputs = header_copy.input_size, hidden = header_copy.hidden_size;
  for (int k = 0; k < 4; ++k) {
    float* gate = gates + k * state_row_;
    for (int r = 0; r < hidden; ++r) {
      // The dots cover only input_size and hidden_size values, while the weight rows advance by
      // the padded lengths.
      const float from_input = Dot(rows.w[k] + r * in_row_, x, inputs) + rows.w_bias[k][r];
      const float from_state = Dot(rows.r[k] + r * state_row_, h, hidden) + rows.r_bias[k][r];
      gate[r] = from_input + from_state;
    }
  }
}

void C_LSTM::RunEntry(const DirectionRows& rows, int direction, bool reverse, int entry) {
  const auto& h = header_copy;
  const int n = h.hidden_size;
  const std::uint64_t at = static_cast<std::uint64_t>(entry) * state_row_;
  float* hidden = vectors_;
  float* cell = vectors_ + state_row_;
  float* product = vectors_ + 2 * state_row_;
  float* other = vectors_ + 3 * state_row_;
  float* input_gate = gate_values_;
  float* forget_gate = gate_values_ + state_row_;
  float* candidate = gate_values_ + 2 * state_row_;
  float* output_gate = gate_values_ + 3 * state_row_;
  std::copy_n(rows.initial_h + at, n, hidden);
  std::copy_n(rows.initial_c + at, n, cell);
  const auto add_peephole = [&](const float* peephole, float* gate) {
    if (peephole == nullptr) return;
    SyncVecOperationEMU(peephole, cell, product, n, false);
    SyncVecOperationEMU(gate, product, gate, n, true);
  };
  for (int s = 0; s < h.seq_length; ++s) {
    // A reversed pass walks from the last step down, so its final state is the one after step 0.
    const int t = reverse ? h.seq_length - 1 - s : s;
    // The input for step t is row entry of channel plane t.
    Gates(rows, ChannelPlane(0, t, in_plane_) + static_cast<std::uint64_t>(entry) * in_row_, hidden,
          gate_values_);
    // The input and forget peepholes see the cell state before this step's update.
    add_peephole(rows.peephole[0], input_gate);
    add_peephole(rows.peephole[1], forget_gate);
    SyncSigmoidEMU(input_gate, n, false);
    SyncSigmoidEMU(forget_gate, n, false);
    SyncSigmoidEMU(candidate, n, true);
    // c' = f ⊙ c + i ⊙ g
    SyncVecOperationEMU(forget_gate, cell, product, n, false);
    SyncVecOperationEMU(input_gate, candidate, other, n, false);
    SyncVecOperationEMU(product, other, cell, n, true);
    // The output gate's peephole looks at the new cell state.
    add_peephole(rows.peephole[2], output_gate);
    SyncSigmoidEMU(output_gate, n, false);
    // tanh works on a copy so that the cell state survives for the next step.
    std::copy_n(cell, n, product);
    SyncSigmoidEMU(product, n, true);
    SyncVecOperationEMU(output_gate, product, hidden, n, false);
    const std::uint64_t step_plane =
        static_cast<std::uint64_t>(t) * h.directions_number + direction;
    std::copy_n(hidden, n, out + step_plane * state_plane_ + at);
  }
  std::copy_n(hidden, n, out2 + static_cast<std::uint64_t>(direction) * state_plane_ + at);
  std::copy_n(cell, n, out3 + static_cast<std::uint64_t>(direction) * state_plane_ + at);
}

bool C_LSTM::Operate() {
  const auto& h = header_copy;
  const std::uint64_t states = state_plane_ * static_cast<std::uint64_t>(h.directions_number);
  // The padding of every row and plane reads 0.
  std::fill_n(out, states * static_cast<std::uint64_t>(h.seq_length), 0.0f);
  std::fill_n(out2, states, 0.0f);
  std::fill_n(out3, states, 0.0f);
  for (int direction = 0; direction < h.directions_number; ++direction) {
    const DirectionRows rows = RowsOf(direction);
    // With direction 1 the single pass runs reversed; with direction 2 the second pass does.
    const bool reverse = h.direction == 1 || direction == 1;
    for (int entry = 0; entry < h.batch_size; ++entry) RunEntry(rows, direction, reverse, entry);
  }
  return true;
}

}  // namespace kova::emulator
