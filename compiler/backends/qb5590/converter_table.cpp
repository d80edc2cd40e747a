/*
 * Maps each node kind to its function type, its converter member and a display name, using a
 * linear search of a static table; a kind that is not listed gives nullptr.
 */
#include "qb5590/loader.h"

namespace kova {

// The node kinds the back end has a function for.
const KOVA_QB5590_Loader::ConverterEntry* KOVA_QB5590_Loader::FindConverter(
    std::int32_t layer_type) {
  using L = KOVA_QB5590_Loader;
  // Several kinds share a converter: both pools use ConvertPooling, which tells them apart by
  // node.type, and Add, Sub and Mul use ConvertBinary. Upsample and Resize both become ddr::resize
  // and both show as "RESIZE".
  static const ConverterEntry kConverters[] = {
      {CONV, ddr::convolution, &L::ConvertConvolution, "CONV"},
      {DENSE, ddr::dense, &L::ConvertDense, "DENSE"},
      {CONCAT, ddr::concatenation, &L::ConvertConcatenation, "CONCAT"},
      {MAXPOOL, ddr::max_pooling, &L::ConvertPooling, "MAXPOOL"},
      {AVERAGEPOOL, ddr::average_pooling, &L::ConvertPooling, "AVERAGEPOOL"},
      {GLOBALAVERAGEPOOL, ddr::global_average_pooling, &L::ConvertGlobalAveragePooling,
       "GLOBALAVERAGEPOOL"},
      {ADD, ddr::addition, &L::ConvertBinary, "ADD"},
      {SUB, ddr::subtraction, &L::ConvertBinary, "SUB"},
      {MUL, ddr::multiplication, &L::ConvertBinary, "MUL"},
      {RESHAPE, ddr::reshape, &L::ConvertReshape, "RESHAPE"},
      {UPSAMPLE, ddr::resize, &L::ConvertUpsample, "RESIZE"},
      {TRANSPOSE, ddr::transpose, &L::ConvertTranspose, "TRANSPOSE"},
      {SCALE, ddr::scale, &L::ConvertScale, "SCALE"},
      {SLICE, ddr::slice, &L::ConvertSlice, "SLICE"},
      {ABS, ddr::abs, &L::ConvertAbs, "ABS"},
      {SIGMOID, ddr::sigmoid, &L::ConvertSigmoid, "SIGMOID"},
      {FLATTEN, ddr::flatten, &L::ConvertFlatten, "FLATTEN"},
      {RESIZE, ddr::resize, &L::ConvertResize, "RESIZE"},
      {CLIP, ddr::clip, &L::ConvertClip, "CLIP"},
  };
  // The first entry that matches is returned; no layer type appears twice in the table.
  for (const ConverterEntry& entry : kConverters) {
    if (entry.layer_type == layer_type) return &entry;
  }
  return nullptr;
}

}  // namespace kova
