#pragma once

// LSTM: for each direction and batch entry, the gates of every step from
// the packed W, R, B and peephole rows, the new cell and hidden states, and
// the hidden state written into the step's plane. The outputs are the
// sequence (step planes, each holding one state plane per direction), the
// final hidden state and the final cell state.

#include "../base_func.h"

namespace kova::emulator {

class C_LSTM : public C_BaseFunc {
 public:
  bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) override;
  bool Operate() override;
  std::uint64_t InputPlaneFloats() const override { return in_plane_; }
  bool OutputIsVector() const override { return state_plane_ == 1; }

 private:
  // Where one direction's rows lie in the weights.
  struct DirectionRows {
    const float* w[4];  // engine gate order: input, forget, cell, output
    const float* r[4];
    const float* w_bias[4];
    const float* r_bias[4];
    const float* peephole[3];  // input, forget, output; null without peepholes
    const float* initial_h;
    const float* initial_c;
  };

  bool CheckRegions() const;
  DirectionRows RowsOf(int direction) const;
  void RunEntry(const DirectionRows& rows, int direction, bool reverse, int entry);
  // The four gates' pre-activations of one step from x and h.
  void Gates(const DirectionRows& rows, const float* x, const float* h, float* gates) const;
  // Logistic function (tanh false) or hyperbolic tangent over n values.
  static void SyncSigmoidEMU(float* values, int n, bool tanh);
  // result = a + b (sum) or a · b (product), element by element.
  static void SyncVecOperationEMU(const float* a, const float* b, float* result, int n, bool sum);

  qb3340::S_LSTMHeader header_copy{};
  std::span<const float> weights_;
  std::uint64_t in_row_ = 0, in_plane_ = 0;        // even(input_size); one step's plane
  std::uint64_t state_row_ = 0, state_plane_ = 0;  // even(hidden_size); P_s
  std::uint64_t w_gate_ = 0, r_gate_ = 0;          // floats between gate blocks
  float* vectors_ = nullptr;                       // h, c and two products, state_row_ floats apart
  float* gate_values_ = nullptr;                   // four gates, state_row_ floats apart
};

}  // namespace kova::emulator
