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

// The convolution's refused field, as ConvolutionRefusal names it.
std::string ConvolutionRule(std::string_view field, const ConvolutionFields& conv);
// Why no channel group size tiles the convolution.
std::string TilingRule(const ConvolutionFields& conv);
// The activation a block of `type` does not apply.
std::string ActivationRule(std::int32_t type, std::int32_t activation, float alpha);
// A pooling's refused field, as PoolingRefusal names it.
std::string PoolingRule(std::string_view field, bool max_pooling, std::int32_t kernel_w,
                        std::int32_t kernel_h, std::int32_t stride_w, std::int32_t stride_h,
                        std::int32_t pad, std::int32_t pad_end, std::int64_t width);

}  // namespace kova::qb3340
