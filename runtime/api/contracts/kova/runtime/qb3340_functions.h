#pragma once

// The QB3340-family back end as the runtime instance reaches it: flat
// functions on a 32-bit id, each answering a KOVA_QB3340_RESULT. Destroy and
// Release ignore unknown ids and never throw.

#include <cstddef>
#include <cstdint>

#include "kova/runtime/result_codes.h"

inline constexpr std::uint32_t kQB3340MaxResults = 5;

// The loaded model as the family describes it.
struct KOVA_QB3340_MODEL_INFO {
  std::uint32_t in_width;
  std::uint32_t in_height;
  std::uint32_t in_channels;
  std::uint32_t label_dim;
  std::uint32_t n_blocks;
  std::uint32_t out_width;
  std::uint32_t out_height;
  std::uint32_t out_filters;
  std::uint32_t number_of_boxes;
  std::uint32_t n_results;
  // width, height, channels, and an LSTM sequence's steps (S_NNHeader's
  // result_dims: a result holds qb3340::ResultPlanes planes)
  std::uint32_t result_dims[kQB3340MaxResults][4];
};
static_assert(sizeof(KOVA_QB3340_MODEL_INFO) == 30 * 4);
static_assert(offsetof(KOVA_QB3340_MODEL_INFO, n_results) == 9 * 4);
static_assert(offsetof(KOVA_QB3340_MODEL_INFO, result_dims) == 10 * 4);

// The last frame's results: one compact planar buffer per result (channel
// planes of width x height floats), owned by the back end.
struct KOVA_QB3340_OUTPUT {
  std::uint32_t label_dim;
  float* first_result;
  std::uint64_t ticks;  // board clock ticks the frame took
  float* results[kQB3340MaxResults];
};
static_assert(sizeof(KOVA_QB3340_OUTPUT) == 64);
static_assert(offsetof(KOVA_QB3340_OUTPUT, first_result) == 8);
static_assert(offsetof(KOVA_QB3340_OUTPUT, ticks) == 16);
static_assert(offsetof(KOVA_QB3340_OUTPUT, results) == 24);

// Registers an instance and writes its id before binding the library, so an
// instance whose library did not bind is still there for Destroy.
KOVA_QB3340_RESULT KOVA_QB3340_Create(const char* library, std::uint32_t* id);
void KOVA_QB3340_Destroy(std::uint32_t id) noexcept;
KOVA_QB3340_RESULT KOVA_QB3340_GetBoardCount(std::uint32_t id, std::uint32_t* count);
KOVA_QB3340_RESULT KOVA_QB3340_Blink(std::uint32_t id, std::uint32_t board_number);
// `model_words` is the caller's length of the model in words, or 0 when the
// caller did not give one; the model's own length must fit within it.
KOVA_QB3340_RESULT KOVA_QB3340_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* model, std::uint32_t model_words);
KOVA_QB3340_RESULT KOVA_QB3340_GetModelInfo(std::uint32_t id, KOVA_QB3340_MODEL_INFO* info);
// The input is planar: plane p, row r starts at byte (p * height + r) * row_pitch_bytes.
KOVA_QB3340_RESULT KOVA_QB3340_Process(std::uint32_t id, const float* input,
                                       std::uint32_t row_pitch_bytes);
// Pipelined Process: each call hands out the frame of the call before it.
KOVA_QB3340_RESULT KOVA_QB3340_ProcessStream(std::uint32_t id, const float* input,
                                             std::uint32_t row_pitch_bytes);
KOVA_QB3340_RESULT KOVA_QB3340_GetOutput(std::uint32_t id, KOVA_QB3340_OUTPUT* output);
void KOVA_QB3340_Release(std::uint32_t id) noexcept;
