#pragma once

// A runtime instance: at most one back-end instance at a time, kept by id,
// and what the loaded models look like per unit. The operations answer a
// KOVA_RESULT and never throw.

#include <cstdint>

#include "kova.h"

class C_KOVA {
 public:
  static constexpr std::uint32_t kUnits = 4;

  C_KOVA() = default;
  C_KOVA(const C_KOVA&) = delete;
  C_KOVA& operator=(const C_KOVA&) = delete;
  virtual ~C_KOVA();

  // Releases first; a failure leaves the instance without back end.
  KOVA_RESULT Initialize(std::uint32_t board_type, std::uint32_t board_number,
                         std::uint32_t reserved, const std::uint32_t* const* models,
                         const std::uint32_t* sizes) noexcept;
  // Closes the back end; the unit records stay, unreachable until the next
  // Initialize.
  void Release() noexcept;

  KOVA_RESULT GetModelInfo(std::uint32_t unit, KOVA_MODEL_INFO* info) const noexcept;
  KOVA_RESULT Process(std::uint32_t unit, const float* const* inputs) noexcept;
  KOVA_RESULT ProcessStream(std::uint32_t unit, const float* const* inputs) noexcept;
  KOVA_RESULT GetStatus(std::uint32_t unit, std::uint32_t* status) noexcept;
  KOVA_RESULT GetOutput(std::uint32_t unit, float* const* outputs, double* fps) noexcept;
  KOVA_RESULT ReadDebugBuffer(std::uint32_t unit, float* buffer, std::uint32_t count) noexcept;

 private:
  enum class Submission { kSingle, kStream };

  bool HasBackEnd() const;
  void LoadQB3340(std::uint32_t board_number, const std::uint32_t* model, double clock_hz);
  void LoadQB5590(std::uint32_t board_number, const std::uint32_t* const* models,
                  const std::uint32_t* sizes);
  void LoadSimulator(const std::uint32_t* const* models, const std::uint32_t* sizes);
  // Fills the records of the units that got a model and empties the others.
  template <typename GetUnitInfo>
  void FillUnitInfo(const std::uint32_t* const* models, const std::uint32_t* sizes,
                    GetUnitInfo get_unit_info);
  void Submit(std::uint32_t unit, const float* const* inputs, Submission submission);

  // At most one id is set.
  std::uint32_t simulator_id = 0;
  std::uint32_t qb3340_id = 0;
  std::uint32_t qb5590_id = 0;
  KOVA_MODEL_INFO unit_info[kUnits] = {};
  double clock_hz = 0.0;  // turns the QB3340 family's tick counts into frames per second
};
