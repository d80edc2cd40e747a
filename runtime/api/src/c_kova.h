#pragma once

// A runtime instance: at most one back-end instance at a time, kept as its
// family and its id there, and what the loaded models look like per unit.
// The operations answer a KOVA_RESULT and never throw.

#include <cstdint>

#include "back_end_lifetime.h"
#include "family_operations.h"
#include "kova.h"

class C_KOVA {
 public:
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
  bool HasBackEnd() const { return back_end.family != nullptr; }
  // The open back end for a per-frame operation; throws
  // KOVA_RESULT_NOT_INITIALIZED when there is none.
  kova::LoadedBackEnd Loaded() const;
  KOVA_RESULT Submit(std::uint32_t unit, const float* const* inputs,
                     kova::FamilyOperations::Submit kova::FamilyOperations::*submit) noexcept;

  kova::BackEnd back_end;
  KOVA_MODEL_INFO unit_info[kova::kUnits] = {};
  double clock_hz = 0.0;  // turns the QB3340 family's tick counts into frames per second
};
