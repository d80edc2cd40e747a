#pragma once

// Passes over the record lists that also read the graph: folds into
// neighbours, the Reshapes and Transposes that stay layers, validation, and
// the final list.

#include <cstdint>
#include <string>
#include <vector>

#include "onnx_node.h"
#include "state/float_arena.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"
#include "state/record_lists.h"

// Folds records into their neighbours on the work list (passes/merge).
std::int32_t MergeNodes(std::vector<onnx_node>& work, const graph_lookup& graph,
                        reader_message& message);

// Clears `keep` of every work record whose value reaches no declared graph
// output (a dead-end branch, an LSTM state nothing reads).
void LeaveOutUndeclaredEnds(std::vector<onnx_node>& work, const graph_lookup& graph);

// Keeps the Reshapes whose readers need the values moved into ONNX's
// order; refuses those it cannot express.
std::int32_t PlaceInnerReshapes(record_lists& lists, const graph_lookup& graph,
                                model_shapes& shapes, reader_message& message);
// Keeps the Transposes whose readers need the values moved; refuses those
// that move the batch axis.
std::int32_t PlaceInnerTransposes(record_lists& lists, const graph_lookup& graph,
                                  model_shapes& shapes, reader_message& message);
// Keeps ShuffleNet's channel shuffle around the Transpose at `transpose` as
// three layers in the board's own order, if it is one.
bool PlaceChannelShuffle(std::int32_t transpose, record_lists& lists, const graph_lookup& graph,
                         model_shapes& shapes);
// Keeps a Transpose of channels, height and width as a layer, if it is one.
bool KeepPlaneTranspose(std::int32_t transpose, record_lists& lists, const graph_lookup& graph,
                        model_shapes& shapes);
// Why the Transpose at `transpose` is none KeepPlaneTranspose keeps.
std::string PlaneTransposeRule(std::int32_t transpose, const graph_lookup& graph,
                               model_shapes& shapes);

// The validated list from the kept work records.
std::int32_t ValidateNodes(record_lists& lists, const graph_lookup& graph,
                           const network_info& network, reader_message& message);

// Sets the axis of the validated Concat at `row` of two-dimensional tensors
// by how its first operand lies; refuses stacking vectors.
std::int32_t PlaceMatrixConcat(std::int32_t row, std::vector<onnx_node>& validated,
                               const onnx::NodeProto& node, const model_shapes& shapes,
                               const network_info& network, reader_message& message);

// The final list from the validated one (passes/record_list_passes.h).
std::int32_t ComposeConvTranspose(record_lists& lists, const graph_lookup& graph,
                                  float_arena& buffers, reader_message& message);
// Kept Reshapes become the records that order their values as ONNX does.
void ExpandReshapes(record_lists& lists);
