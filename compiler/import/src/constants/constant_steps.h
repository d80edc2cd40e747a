#pragma once

// The translation steps that read constants into records: Clip bounds on
// the work list, and each validated record's constant data.

#include <cstdint>
#include <vector>

#include "onnx_node.h"
#include "state/float_arena.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"
#include "state/record_lists.h"

std::int32_t CalculateClipNode(const graph_lookup& graph, std::vector<onnx_node>& work,
                               float_arena& buffers, reader_message& message);

// The validated record at `row`: its folds (FuseNode), then its operator's
// constants, then the arrays the reader computes.
std::int32_t CalculateWeights(std::int32_t row, record_lists& lists, const graph_lookup& graph,
                              model_shapes& shapes, const network_info& network,
                              float_arena& buffers, reader_message& message);
