/*
 * Maps a block type to a new layer object. Unknown types give null, and types whose kind computes
 * nothing get a C_NotEmulated. Every other type gets its own class from the switch.
 */
#include "kind_factory.h"

#include "kova/qb3340/block_kinds.h"

#include "add_mul.h"
#include "avg_pooling.h"
#include "concat.h"
#include "convolution.h"
#include "dense.h"
#include "global_average.h"
#include "lstm.h"
#include "max_pooling.h"
#include "not_emulated.h"
#include "one_plane.h"
#include "scale.h"
#include "upsample.h"

namespace kova::emulator {

std::unique_ptr<C_BaseFunc> MakeLayer(std::int32_t func_type) {
  using namespace qb3340;
  const BlockKind* kind = FindBlockKind(func_type);
  if (kind == nullptr) return nullptr;
  // Tested before the switch, so such types never reach it even if a case lists them.
  if (kind->computes_nothing) return std::make_unique<C_NotEmulated>();
  switch (func_type) {
    case kConcatBlock: return std::make_unique<C_Concat>();
    case kAddBlock: return std::make_unique<C_Add>();
    case kMulBlock: return std::make_unique<C_Mul>();
    case kScaleBlock: return std::make_unique<C_Scale>();
    case kSigmoidBlock: return std::make_unique<C_SigmoidBlock>();
    case kAbsBlock: return std::make_unique<C_Abs>();
    case kGlobalAveragePoolingBlock: return std::make_unique<C_GlobalAverage>();
    case kUpsampleBlock: return std::make_unique<C_Upsample>();
    case kMaxPoolingBlock: return std::make_unique<C_MaxPooling>();
    case kAvgPoolingBlock: return std::make_unique<C_AvgPooling>();
    case kConvolutionBlock: return std::make_unique<C_Convolution>();
    case kDenseBlock: return std::make_unique<C_Dense>();
    case kLSTMBlock: return std::make_unique<C_LSTM>();
    // A known type that computes something but has no case also yields null.
    default: return nullptr;  // EmulatorKinds.EveryKindTheEngineComputesHasALayer lists such a kind
  }
}

}  // namespace kova::emulator
