// Constant tensors whose stored data disagrees with their dims and type.
#pragma once

#include <onnx/onnx_pb.h>

// Throws model_refusal for the first initializer or attribute tensor (the
// value of a Constant node among them), in any graph or function of the
// model, whose data does not hold exactly the elements its dims and type
// declare. onnx's checker and shape inference copy such data by its byte
// length into buffers sized by element count, past their end.
void CheckTensorData(const onnx::ModelProto& model);
