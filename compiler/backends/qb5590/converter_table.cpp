#include "qb5590/loader.h"

namespace kova {

// The node kinds the back-end has a function for, with the size of the
// function header each one produces, and whether the function reads a
// dense operand whole in multi-unit mode.
const KOVA_QB5590_Loader::ConverterEntry* KOVA_QB5590_Loader::FindConverter(
    std::int32_t layer_type) {
  using L = KOVA_QB5590_Loader;
  static const ConverterEntry kConverters[] = {
      {CONV, sizeof(ddr::ConvolutionHeader), &L::ConvertConvolution, false},
      {DENSE, sizeof(ddr::DenseHeader), &L::ConvertDense, true},
      {CONCAT, sizeof(ddr::ConcatenationHeader), &L::ConvertConcatenation, false},
      {MAXPOOL, sizeof(ddr::MaxPoolingHeader), &L::ConvertPooling, false},
      {AVERAGEPOOL, sizeof(ddr::AveragePoolingHeader), &L::ConvertPooling, false},
      {GLOBALAVERAGEPOOL, sizeof(ddr::GlobalAveragePoolingHeader),
       &L::ConvertGlobalAveragePooling, false},
      {ADD, sizeof(ddr::AdditionHeader), &L::ConvertBinary, false},
      {SUB, sizeof(ddr::SubtractionHeader), &L::ConvertBinary, false},
      {MUL, sizeof(ddr::MultiplicationHeader), &L::ConvertBinary, false},
      {RESHAPE, sizeof(ddr::ReshapeHeader), &L::ConvertReshape, true},
      {UPSAMPLE, sizeof(ddr::ResizeHeader), &L::ConvertUpsample, false},
      {TRANSPOSE, sizeof(ddr::TransposeHeader), &L::ConvertTranspose, true},
      {SCALE, sizeof(ddr::ScaleHeader), &L::ConvertScale, true},
      {SLICE, sizeof(ddr::SliceHeader), &L::ConvertSlice, true},
      {ABS, sizeof(ddr::AbsHeader), &L::ConvertAbs, true},
      {SIGMOID, sizeof(ddr::SigmoidHeader), &L::ConvertSigmoid, true},
      {FLATTEN, sizeof(ddr::FlattenHeader), &L::ConvertFlatten, false},
      {RESIZE, sizeof(ddr::ResizeHeader), &L::ConvertResize, false},
      {CLIP, sizeof(ddr::ClipHeader), &L::ConvertClip, true},
  };
  for (const ConverterEntry& entry : kConverters) {
    if (entry.layer_type == layer_type) return &entry;
  }
  return nullptr;
}

}  // namespace kova
