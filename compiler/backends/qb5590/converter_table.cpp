#include "qb5590/loader.h"

namespace kova {

// The node kinds the back-end has a function for, with the size of the
// function header each one produces.
const KOVA_QB5590_Loader::ConverterEntry* KOVA_QB5590_Loader::FindConverter(
    std::int32_t layer_type) {
  using L = KOVA_QB5590_Loader;
  static const ConverterEntry kConverters[] = {
      {CONV, sizeof(ddr::ConvolutionHeader), &L::ConvertConvolution},
      {DENSE, sizeof(ddr::DenseHeader), &L::ConvertDense},
      {CONCAT, sizeof(ddr::ConcatenationHeader), &L::ConvertConcatenation},
      {MAXPOOL, sizeof(ddr::MaxPoolingHeader), &L::ConvertPooling},
      {AVERAGEPOOL, sizeof(ddr::AveragePoolingHeader), &L::ConvertPooling},
      {GLOBALAVERAGEPOOL, sizeof(ddr::GlobalAveragePoolingHeader),
       &L::ConvertGlobalAveragePooling},
      {ADD, sizeof(ddr::AdditionHeader), &L::ConvertBinary},
      {SUB, sizeof(ddr::SubtractionHeader), &L::ConvertBinary},
      {MUL, sizeof(ddr::MultiplicationHeader), &L::ConvertBinary},
      {RESHAPE, sizeof(ddr::ReshapeHeader), &L::ConvertReshape},
      {UPSAMPLE, sizeof(ddr::ResizeHeader), &L::ConvertUpsample},
      {TRANSPOSE, sizeof(ddr::TransposeHeader), &L::ConvertTranspose},
      {SCALE, sizeof(ddr::ScaleHeader), &L::ConvertScale},
      {SLICE, sizeof(ddr::SliceHeader), &L::ConvertSlice},
      {ABS, sizeof(ddr::AbsHeader), &L::ConvertAbs},
      {SIGMOID, sizeof(ddr::SigmoidHeader), &L::ConvertSigmoid},
      {FLATTEN, sizeof(ddr::FlattenHeader), &L::ConvertFlatten},
      {RESIZE, sizeof(ddr::ResizeHeader), &L::ConvertResize},
      {CLIP, sizeof(ddr::ClipHeader), &L::ConvertClip},
  };
  for (const ConverterEntry& entry : kConverters) {
    if (entry.layer_type == layer_type) return &entry;
  }
  return nullptr;
}

}  // namespace kova
