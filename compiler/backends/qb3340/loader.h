#pragma once

#include <kova/qb3340/config_block.h>
#include <kova/qb3340/plane_layout.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "onnx_node.h"
#include "qb3340/block_floats.h"
#include "qb3340/scratch_pool.h"

namespace kova {

// The QB3340 back-end: compiles a source model into a Config Block. One
// compiler object serves one compile call: Init, one AddLayer per reader
// node in index order, then MakeTZMemoryImage.
class KOVA_QB3340_Loader {
 public:
  // Codes: 0 compiled; 1 reader not created; 2 source not loaded; 3 bad
  // argument; 4 model not compilable. A non-null weights pointer selects
  // DarkNet, a null one ONNX. dst and dst_size are written only on success.
  static int Compile(const void* model, std::uint32_t size, const void* weights,
                     std::uint32_t weights_size, std::uint32_t** dst, std::uint32_t* dst_size);
  static int CompileDarkNet(const void* model, std::uint32_t size, const void* weights,
                            std::uint32_t weights_size, std::uint32_t** dst,
                            std::uint32_t* dst_size);
  static int FreeModel(void* model);
  static const char* GetLastError();
  // The family's process-wide error text, for publication by reference.
  static const std::string& LastErrorText();

  // A block's weights: `size` words of floats (data may be null when 0).
  struct BlockWeights {
    qb3340::BlockFloats data;
    std::int32_t size = 0;
  };
  // A block's record, as many bytes as its kind's record has.
  struct BlockRecord {
    std::unique_ptr<std::byte[]> bytes;
  };

  KOVA_QB3340_Loader() = default;
  KOVA_QB3340_Loader(const KOVA_QB3340_Loader&) = delete;
  KOVA_QB3340_Loader& operator=(const KOVA_QB3340_Loader&) = delete;
  ~KOVA_QB3340_Loader();

  bool Init(int node_count);
  // Adds the node's block; on failure the error text names the node and
  // every block added so far is freed.
  bool AddLayer(const onnx_node& node);
  // Writes the image (allocated for FreeModel) and frees the blocks; on
  // failure out and out_size stay untouched.
  bool MakeTZMemoryImage(std::uint32_t** out, std::uint32_t* out_size);
  const std::string& GetErrorText() const { return error_text_; }
  // The rule the last refused node breaks, in words; "" when its check
  // names none.
  const std::string& RefusalRule() const { return refusal_rule_; }
  // The block (node index) a refusal of MakeTZMemoryImage breaks at; -1
  // when it concerns the whole model.
  std::int32_t RefusedBlock() const { return refused_block_; }
  void FreeWeights();
  // Refuses with the check's text and, where known, the rule in words.
  static void ThrowIf(bool condition, const std::string& text, const std::string& rule = "");

  const qb3340::S_NNHeader& Header() const { return header_; }
  // Floats of the engine's scratch pool taken at the busiest moment of the
  // blocks added so far.
  std::uint64_t PoolPeakFloats() const { return PoolReached().peak; }
  qb3340::PoolReach PoolReached() const;

  // What a node's block gives the blocks that read it.
  struct ProducedTensor {
    qb3340::BlockType type;
    std::int32_t width, height, channels;
    bool computed;         // the engine computes it (or, for a channel Concat, its sources)
    bool channel_concat;   // a Concat along the channels: its readers read its sources
    std::int32_t sources;  // what a reader counts of it against kMaxBlockSources
    std::int32_t readers;
    bool result;
    std::int64_t taken;  // floats of the engine's memory its output takes
    bool vector() const { return qb3340::IsVector(width, height); }
  };

 private:
  // A node's block is a result when nobody reads it or the model names it
  // among its outputs.
  static bool IsResult(const onnx_node& node) {
    return node.is_output == 1 || node.is_graph_output != 0;
  }
  // Which of an LSTM's Y, Y_h and Y_c are results (bits 1, 2, 4): those the
  // graph declares, or all three for a record that declares none.
  static std::int32_t LSTMResults(const onnx_node& node) {
    const std::int32_t declared = node.is_graph_output & qb3340::kAllLSTMResults;
    return declared != 0 ? declared : qb3340::kAllLSTMResults;
  }
  void StartHeader(const onnx_node& node);
  void FillOutputFields(const onnx_node& node);
  void AddResultEntries(const onnx_node& node);
  void BuildBlock(const onnx_node& node);

  // Steps every builder shares: the zeroed record of its kind with the
  // node's links, a weightless entry for kinds without weights, and at the
  // end the record's sizes and the header's totals.
  template <class Record>
  Record& AppendRecord(const onnx_node& node, qb3340::BlockType type, std::string_view name,
                       std::string_view kind, bool has_weights);
  void FinishBlock(qb3340::S_FuncHeader& func);
  // The node's data sources, against what the engine runs: the network's one
  // input, or blocks whose output it computes and the block's kind reads.
  void CheckSources(const onnx_node& node, qb3340::BlockType type, std::string_view kind) const;
  // How many sources the engine links for the node's block: the blocks it
  // reads, each channel Concat among them counted as its own sources.
  std::int32_t EngineSources(const onnx_node& node) const;
  // The shape of one data source (a graph input or a node's block).
  ProducedTensor SourceTensor(std::int32_t source) const;
  // The kind of the block that computes what `source` holds, looking past
  // blocks the engine computes nothing for; -1 for the network input.
  std::int32_t ComputedKind(std::int32_t source) const;
  // For a kind whose record has no activation: refuses the node's
  // activation, but for a ReLU or leaky ReLU after a max pooling, which
  // moves onto the pooling's producer where that is exact.
  void MoveActivationToProducer(const onnx_node& node, qb3340::BlockType type,
                                std::string_view kind);
  void RecordProduced(const onnx_node& node);
  // Keeps what the node's block takes of the engine's memory and which
  // outputs it reads, for the check at the end.
  void TrackEngineMemory(const onnx_node& node);
  // Refuses a network whose model, results, input and busiest moment do
  // not fit the engine's memory together, at the block whose output takes
  // the pool to its busiest moment when that is what does not fit.
  void CheckEngineMemory();
  // A zeroed weights entry of `words` words: size_text when the count cannot
  // be a block's weights_size, allocation_text when memory runs out.
  BlockWeights& AppendWeights(std::int64_t words, const std::string& size_text,
                              const char* allocation_text);

  void BuildConvolution(const onnx_node& node);
  void BuildConvTranspose(const onnx_node& node);
  void BuildConcat(const onnx_node& node);
  void BuildMaxPooling(const onnx_node& node);
  void BuildAvgPooling(const onnx_node& node);
  void BuildGlobalAveragePooling(const onnx_node& node);
  void BuildAdd(const onnx_node& node);
  void BuildMul(const onnx_node& node);
  void BuildReshape(const onnx_node& node);
  void BuildUpsample(const onnx_node& node);
  void BuildTranspose(const onnx_node& node);
  void BuildLSTM(const onnx_node& node);
  void BuildScale(const onnx_node& node);
  void BuildMatMul(const onnx_node& node);
  void BuildSlice(const onnx_node& node);
  void BuildAbs(const onnx_node& node);
  void BuildSigmoid(const onnx_node& node);
  void BuildDense(const onnx_node& node);

  void PackConvolutionWeights(const onnx_node& node, qb3340::ConvolutionFields& conv);
  void FillConvolutionWeights(const onnx_node& node, const qb3340::ConvolutionFields& conv);
  // The filter rows of a dense or matmul block: value k of filter j comes
  // from source position j * filter_stride + k * value_stride.
  struct FilterRows {
    std::int64_t filters, row_values, row_words, filter_stride, value_stride;
    const char* too_long_text;
    const char* size_text;
  };
  // Chunks, rows, bias and PRELU slopes; gives has_bias.
  std::int32_t PackFilterRows(const onnx_node& node, const FilterRows& rows,
                              qb3340::FilterChunks& chunks);
  void PackDenseWeights(const onnx_node& node, qb3340::S_DenseHeader& record);
  void PackMatMulWeights(const onnx_node& node, qb3340::S_MatMulHeader& record);
  void PackLSTMWeights(const onnx_node& node, qb3340::S_LSTMHeader& record);
  void PackScaleWeights(const onnx_node& node, qb3340::S_ScaleHeader& record);

  int node_count_ = 0;
  std::vector<ProducedTensor> produced_;        // by node index
  std::vector<qb3340::PoolBlock> pool_blocks_;  // by node index
  std::int64_t result_floats_ = 0;              // taken by the results
  std::vector<BlockWeights> weights_;
  std::vector<BlockRecord> blocks_;
  qb3340::S_NNHeader header_{};
  // The running total_size, kept wide so that an image too large for the
  // header's word is refused rather than wrapped.
  std::int64_t total_words_ = 0;
  std::string error_text_;
  std::string refusal_rule_;
  std::int32_t refused_block_ = -1;
};

}  // namespace kova
