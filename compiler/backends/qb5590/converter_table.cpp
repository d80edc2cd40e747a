#include "qb5590/loader.h"

namespace kova {

// The node kinds the back end has a function for.
const KOVA_QB5590_Loader::ConverterEntry* KOVA_QB5590_Loader::FindConverter(
    std::int32_t layer_type) {
  using L = KOVA_QB5590_Loader;
  static const ConverterEntry kConverters[] = {
      {CONV, ddr::convolution, &L::ConvertConvolution},
      {DENSE, ddr::dense, &L::ConvertDense},
      {CONCAT, ddr::concatenation, &L::ConvertConcatenation},
      {MAXPOOL, ddr::max_pooling, &L::ConvertPooling},
      {AVERAGEPOOL, ddr::average_pooling, &L::ConvertPooling},
      {GLOBALAVERAGEPOOL, ddr::global_average_pooling, &L::ConvertGlobalAveragePooling},
      {ADD, ddr::addition, &L::ConvertBinary},
      {SUB, ddr::subtraction, &L::ConvertBinary},
      {MUL, ddr::multiplication, &L::ConvertBinary},
      {RESHAPE, ddr::reshape, &L::ConvertReshape},
      {UPSAMPLE, ddr::resize, &L::ConvertUpsample},
      {TRANSPOSE, ddr::transpose, &L::ConvertTranspose},
      {SCALE, ddr::scale, &L::ConvertScale},
      {SLICE, ddr::slice, &L::ConvertSlice},
      {ABS, ddr::abs, &L::ConvertAbs},
      {SIGMOID, ddr::sigmoid, &L::ConvertSigmoid},
      {FLATTEN, ddr::flatten, &L::ConvertFlatten},
      {RESIZE, ddr::resize, &L::ConvertResize},
      {CLIP, ddr::clip, &L::ConvertClip},
  };
  for (const ConverterEntry& entry : kConverters) {
    if (entry.layer_type == layer_type) return &entry;
  }
  return nullptr;
}

}  // namespace kova
