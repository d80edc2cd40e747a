#include "kind_factory.h"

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
    case kTransposeBlock: return std::make_unique<C_Transpose>();
    case kMatMulBlock:
    case kSliceBlock:
    case kConvTransposeBlock:
    case kReshapeBlock: return std::make_unique<C_NotEmulated>();
    case kLSTMBlock: return std::make_unique<C_LSTM>();
    default: return nullptr;
  }
}

int ChannelWordIndex(std::int32_t func_type) {
  using namespace qb3340;
  switch (func_type) {
    case kConvolutionBlock: return 43;
    case kMaxPoolingBlock: return 44;
    case kDenseBlock: return 40;
    case kGlobalAveragePoolingBlock: return 42;
    case kAddBlock: return 40;
    case kUpsampleBlock: return 40;
    case kAvgPoolingBlock: return 44;
    case kLSTMBlock: return 40;
    case kScaleBlock: return 40;
    case kTransposeBlock: return 42;
    case kMatMulBlock: return 43;
    case kSliceBlock: return 40;
    case kConvTransposeBlock: return 44;
    case kReshapeBlock: return 42;
    case kSigmoidBlock: return 40;
    case kAbsBlock: return 40;
    case kMulBlock: return 40;
    default: return 0;
  }
}

}  // namespace kova::emulator
