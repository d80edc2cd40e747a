#pragma once

// One constant tensor as a pointer and a count, the form records hold.

#include <onnx/onnx_pb.h>

#include <cstdint>

#include "onnx_node.h"
#include "state/float_arena.h"
#include "state/reader_message.h"

// Float data used in place where the model stores floats, converted into
// `buffers` where it stores half floats. Count 0 and a null pointer for a
// tensor that holds nothing usable.
std::int32_t ReadFloatTensor(const onnx::TensorProto& tensor, float_arena& buffers,
                             reader_message& message, const float*& data, std::int32_t& count);

// Integer data in place, each element as wide as the tensor stores it.
std::int32_t ReadIntTensor(const onnx::TensorProto& tensor, reader_message& message,
                           const void*& data, std::int32_t& count);
