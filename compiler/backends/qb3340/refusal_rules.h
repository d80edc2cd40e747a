#pragma once

// The rules behind the QB3340 block refusals, in words with the values that
// break them: what follows a refusal's own text (refusal_tail.h), so that a
// person sees what to change.

#include <cstdint>
#include <string>
#include <string_view>

#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_rules.h"

namespace kova::qb3340 {

// The kind of a block as its refusals name it ("Convolution").
const char* BlockKindName(std::int32_t type);
// The convolution's refused field, as ConvolutionRefusal names it.
std::string ConvolutionRule(std::string_view field, const ConvolutionFields& conv);
// Why no channel group size tiles the convolution.
std::string TilingRule(const ConvolutionFields& conv);
// The activation a block of `type` does not apply.
std::string ActivationRule(std::int32_t type, std::int32_t activation, float alpha);
// An LSTM's W of another size than the network input's steps give it;
// `read` is the kind of the block that computes what it reads, -1 for the
// network input.
std::string LSTMWeightsRule(std::int64_t gates, std::int64_t hidden, std::int64_t input,
                            std::int64_t w_needed, std::int64_t w_values, std::int32_t read);
// What a network takes of the engine's memory, in floats, part by part.
struct EngineMemoryFigures {
  std::uint64_t model_floats, result_copies_floats, input_slots_floats, result_outputs_floats,
      pool_floats;
};
// Why the network does not fit the engine's memory: at the block whose
// output takes the scratch pool to its busiest moment, or as a whole.
std::string EngineMemoryRule(const EngineMemoryFigures& figures, bool at_block);
// A pooling's refused field, as PoolingRefusal names it.
std::string PoolingRule(std::string_view field, bool max_pooling, std::int32_t kernel_w,
                        std::int32_t kernel_h, std::int32_t stride_w, std::int32_t stride_h,
                        std::int32_t pad, std::int32_t pad_end, std::int64_t width);

}  // namespace kova::qb3340
