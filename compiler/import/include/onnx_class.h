#pragma once

// The reader object behind an onnx_reader handle. One load at a time: the
// records it hands out point into the parsed model and into buffers it owns,
// valid until the next load or its destruction.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "onnx_node.h"

struct darknet_section;

class onnx_class {
 public:
  onnx_class();
  onnx_class(const onnx_class&) = delete;
  onnx_class& operator=(const onnx_class&) = delete;
  ~onnx_class();

  // Parses, checks and shape-infers the model, then translates it.
  std::int32_t LoadEx(const void* bytes, std::uint32_t size);
  // Reads a DarkNet configuration text and its weights into the DarkNet
  // record list (src/darknet).
  std::int32_t LoadDarkNet(const void* cfg, std::uint32_t cfg_size, const void* weights,
                           std::uint32_t weights_size);
  // Completes the record of the section numbered `layer` and appends it to
  // the DarkNet list.
  std::int32_t AddDarkNetNode(darknet_section& section, std::int32_t layer);
  std::int32_t LoadDarkNetWeights(const void* weights, std::uint32_t size);
  std::int32_t GetDarkNetNode(std::int32_t index, onnx_node* node);

  std::int32_t Init();
  std::int32_t FreeBuffers();
  std::int32_t GetNetworkInfo(network_info* info) const;
  std::int32_t GetNodeCount() const;
  std::int32_t GetNode(std::int32_t index, onnx_node* node);

  const std::string& message_text() const { return message; }

  // Translation steps. ProcessModel runs them from one table, where a
  // comment shows the whole call tree (src/process_model.cpp).
  std::int32_t ProcessModel();
  std::int32_t CalculateTensorDims();
  std::int32_t CalculateLocalNodes();
  std::int32_t CalculateClipNode();
  std::int32_t MergeNodes();
  // Keeps the Reshapes whose readers need the values moved into ONNX's
  // order; refuses those it cannot express.
  std::int32_t PlaceInnerReshapes();
  // Keeps the Transposes whose readers need the values moved; refuses
  // those that move the batch axis.
  std::int32_t PlaceInnerTransposes();
  std::int32_t ValidateNodes();
  std::int32_t CalculateWeights(std::int32_t row);
  std::int32_t ComposeConvTranspose();
  std::int32_t ExpandReshapes();

  // Parts of the steps, reachable for tests that need a step on its own.
  std::int32_t CollectTensorDims();
  std::int32_t CreateNodes();
  std::int32_t FindNodeIndex(std::int32_t graph_node) const;
  std::int32_t GetNodeParams(const onnx::NodeProto& node, std::string& text);
  std::int32_t FuseNode(std::int32_t row, std::string& text);
  std::int32_t ReadFloatTensor(const onnx::TensorProto& tensor, const float*& data,
                               std::int32_t& count);
  std::int32_t ReadIntTensor(const onnx::TensorProto& tensor, const void*& data,
                             std::int32_t& count);

  const onnx::ModelProto& parsed_model() const { return model; }
  onnx::ModelProto& parsed_model() { return model; }
  const std::vector<onnx_node>& work_list() const { return work_nodes; }
  const std::vector<onnx_node>& validated_list() const { return validated_nodes; }

  // A fold that FuseNode applies to a record: what it takes from which work
  // record down the chain of first consumers. MergeNodes asks for the same
  // folds, so a BatchNormalization is folded by exactly one of the two.
  enum class fold_kind { bias, activation, relu_only, batch_norm, batch_norm_with_epsilon };
  struct fold {
    fold_kind kind;
    std::int32_t work_index;
  };
  std::vector<fold> MatchFolds(std::int32_t work_index) const;

 private:
  std::string message;
  onnx::ModelProto model;
  std::int64_t ir_version = 0;
  std::int64_t opset_version = 0;
  std::string producer_name;
  std::string producer_version;

  std::vector<onnx_node> work_nodes;
  std::vector<onnx_node> validated_nodes;
  std::vector<onnx_node> final_nodes;
  std::int32_t graph_node_count = 0;

  using tensor_dims = std::vector<std::int32_t>;
  using tensor_dims_map = std::map<std::string, tensor_dims>;

  // Shapes as the checked and shape-inferred model declares them.
  std::map<std::int32_t, tensor_dims_map> node_tensor_dims;  // by graph node
  tensor_dims_map all_tensor_dims;
  std::map<std::int32_t, tensor_dims> network_inputs_by_ordinal;
  std::map<std::int32_t, tensor_dims> network_outputs_by_ordinal;
  tensor_dims_map network_outputs_by_name;
  tensor_dims_map network_inputs_by_name;
  std::map<std::int32_t, tensor_dims> network_info_inputs;
  // Network input names in graph order: a name's position is its ordinal.
  std::vector<std::string> network_input_names;
  // Graph node that writes each tensor as its first output.
  std::map<std::string, std::int32_t> first_output_producers;
  // Position of the first initializer of each name (filled with the
  // tensor dims, the first step of a load).
  std::unordered_map<std::string, std::int32_t> initializer_positions;
  // Graph nodes whose first attribute holds a tensor, by node name in
  // graph order: a node so named can supply an element-wise constant.
  std::unordered_map<std::string, std::vector<std::int32_t>> tensor_nodes_by_name;

  std::vector<std::int32_t> graph_node_indices;        // per work record
  std::vector<std::int32_t> work_index_of_graph_node;  // -1 where no record
  std::vector<std::int32_t> keep_flags;                // per work record
  std::vector<std::int32_t> validated_to_work;
  std::vector<std::int32_t> final_tags;
  // Work indices of Reshapes that move values in the board's own order.
  std::set<std::int32_t> stored_order_reshapes;
  bool conv_transpose_present = false;

  // Float data the reader converted or computed; records point into it.
  std::vector<std::unique_ptr<float[]>> converted_buffers;
  float* AllocateBuffer(std::size_t count);

  // Graph lookups shared by the steps.
  const onnx::NodeProto& GraphNodeOf(std::int32_t work_index) const;
  const onnx::NodeProto* ProducerOf(const std::string& tensor) const;
  const onnx::TensorProto* FindInitializer(const std::string& tensor) const;
  const onnx::TensorProto* FindConstantOutput(const std::string& tensor) const;
  // An initializer of that name, else the tensor of the Constant node
  // writing it.
  const onnx::TensorProto* FindConstantTensor(const std::string& tensor) const;
  std::string TraceWeightName(const std::string& tensor) const;
  std::string TraceIdentity(const std::string& tensor) const;
  void ReplaceMessage(const std::string& text) { message = text; }
  void AppendMessage(const std::string& text) { message += text; }
  // Float data of a named constant for a record field; a constant of
  // another type is refused with type_error.
  std::int32_t ReadNamedFloats(const std::string& tensor, const char* type_error,
                               const float*& data, std::int32_t& count);
  std::int32_t ReadElementWiseConstants(std::int32_t row, const std::string& fusion_text);
  // Lays a constant that ONNX broadcasts along rows or columns out in a
  // form the compilers take.
  std::int32_t SpreadElementWiseConstant(std::int32_t row);
  std::int32_t ReadSliceInputs(std::int32_t row);
  std::int32_t ReadResizeInputs(std::int32_t row);
  std::int32_t ReadLstmInputs(std::int32_t row);
  std::int32_t ReadLayerWeights(std::int32_t row, const std::string& fusion_text);
  // Folds Gemm's alpha and beta into its weights and bias and spreads a
  // single bias value over the outputs.
  std::int32_t ApplyGemmFactors(std::int32_t row);
  // Sets the axis of a Concat of two-dimensional tensors by how its first
  // operand lies; refuses stacking vectors.
  std::int32_t PlaceMatrixConcat(std::int32_t row);
  std::int32_t FoldStandaloneBatchNorm(std::int32_t row);
  std::int32_t ExpandScalar(std::int32_t row);
  bool ReadInStoredOrder(std::int32_t work_index, std::vector<std::int32_t>& transposes) const;
  bool KeepPlaneTranspose(std::int32_t transpose);
  onnx_node StoredInput(std::int32_t work_index) const;
  bool PlaceChannelShuffle(std::int32_t transpose);
  const std::vector<std::int32_t>& TensorDimsOf(std::int32_t work_index, const std::string& tensor);

  // Writes one record's fields from its node's parameter text.
  void ApplyNodeParams(const onnx::NodeProto& node, const std::string& text, std::int32_t record);

  ::network_info network_info{};

  // DarkNet state: every completed section's record by layer number while
  // the text is read, then only the kept records, renumbered.
  bool darknet_mode = false;
  std::vector<onnx_node> darknet_nodes;
  network_input_shape darknet_input{};
  std::int32_t darknet_classes = 0;
  std::int32_t darknet_boxes = 0;
  std::int32_t darknet_regions = 0;
  std::int32_t darknet_yolos = 0;
  // Weight arrays of the last weights load; records point into them.
  std::vector<std::unique_ptr<float[]>> darknet_buffers;
  std::int32_t ParseDarkNetText(std::string_view text);
  std::int32_t CompleteDarkNetSection(darknet_section& section, std::int32_t& layer);
  std::int32_t KeepDarkNetRecords();
};
