#pragma once

// The network: its layers in record order, built from a Config Block and run
// one pass at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base_func.h"

namespace kova::emulator {

inline constexpr int kMaxFuncs = 300;
inline constexpr std::size_t kNNHeaderWords = sizeof(qb3340::S_NNHeader) / 4;

class C_DeepNN {
 public:
  // The model must stay alive (and unchanged) while the network exists.
  bool Init(std::span<const std::uint32_t> model, S_DebugInfo* debug_info, C_TZAllocator* allocator,
            EngineTables* engine);
  bool Operate(float* input, S_TZInfo& info);

  std::uint32_t result_bank = 0;
  bool dump_inputs = false;
  bool dump_outputs = false;
  std::string dump_dir;

  std::span<C_BaseFunc* const> funcs() const { return func_table_; }

 private:
  bool Fail(int code, int func) {
    debug_info_->code = code;
    if (func >= 0) debug_info_->func = func;
    return false;
  }
  bool BuildLayer(int i, std::span<const std::uint32_t> record_words,
                  std::span<const float> weights);
  bool CheckDataFlow();
  // The layer's pool blocks for this pass; false when the pool has none.
  bool TakeFromPool(C_BaseFunc& layer);
  void GiveBack(C_BaseFunc& producer);

  std::vector<std::unique_ptr<C_BaseFunc>> layers_;
  std::vector<C_BaseFunc*> func_table_;
  std::vector<float*> outs_;
  std::vector<std::uint64_t> out_capacities_;
  const qb3340::S_NNHeader* header_ = nullptr;
  S_DebugInfo* debug_info_ = nullptr;
  C_TZAllocator* allocator_ = nullptr;
  EngineTables* engine_ = nullptr;
};

}  // namespace kova::emulator
