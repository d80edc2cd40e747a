/*
 * Builds the network from a span of model words and runs it. Init checks the header, then walks
 * each function record (fixed header, kind words, weights) through BuildLayer, which creates the
 * kind's layer, links it to earlier layers and collects its result outputs. CheckDataFlow then
 * checks that every source holds what its reader takes, and the blob pool is placed on the
 * allocator's unused remainder. Operate runs the layers in record order, drawing pool blocks per
 * layer and giving a producer's blocks back once all its consumers have run. It then copies the
 * results into the current bank's slots and flips the bank, while Fail records an error code and
 * layer index.
 */
#include "deep_nn.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kinds/kind_factory.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/saturating.h"
#include "plane_layout.h"

namespace kova::emulator {
namespace {

constexpr std::size_t kFuncHeaderWords = sizeof(qb3340::S_FuncHeader) / 4;

}  // namespace

bool C_DeepNN::Init(std::span<const std::uint32_t> model, S_DebugInfo* debug_info,
                    C_TZAllocator* allocator, EngineTables* engine) {
  debug_info_ = debug_info;
  allocator_ = allocator;
  engine_ = engine;
  layers_.clear();
  func_table_.clear();
  outs_.clear();
  out_capacities_.clear();
  result_bank = 0;
  // Even the fixed header does not fit in the words given.
  if (model.size() < kNNHeaderWords) return Fail(1, -1);
  header_ = reinterpret_cast<const qb3340::S_NNHeader*>(model.data());
  const qb3340::S_NNHeader& header = *header_;
  debug_info->n_funcs = header.n_blocks;
  if (header.n_blocks < 1 || header.n_blocks > kMaxFuncs || header.in_width <= 0 ||
      header.in_height <= 0 || header.in_channels <= 0 || header.total_size <= 0) {
    return Fail(1, -1);
  }
  // The walk stays inside the words the header claims and the caller gave.
  const std::size_t total = std::min<std::size_t>(header.total_size, model.size());
  if (header.header_size < static_cast<std::int32_t>(kNNHeaderWords) || header.n_results < 0 ||
      header.n_results > qb3340::kMaxResults) {
    return Fail(1, -1);
  }
  // Offsets are in 32-bit words, and the first record begins where the header says it ends.
  std::size_t offset = static_cast<std::size_t>(header.header_size);
  for (int i = 0; i < header.n_blocks; ++i) {
    // The fixed function header must fit before any of its fields are read.
    if (offset + kFuncHeaderWords > total) return Fail(5, i);
    const auto& func = *reinterpret_cast<const qb3340::S_FuncHeader*>(model.data() + offset);
    const std::int32_t record_words = qb3340::RecordWords(func.func_type);
    // A kind word count of 0 means the type is unknown. The record must also hold the kind's
    // words, and its header plus weights must end inside total: for example, offset 40 + 20 + 100
    // against total 150 is refused.
    if (record_words == 0 || func.header_size < record_words || func.weights_size < 0 ||
        offset + static_cast<std::size_t>(func.header_size) +
                static_cast<std::size_t>(func.weights_size) >
            total) {
      return Fail(5, i);
    }
    // Each record's weights follow its header words directly.
    const auto weights_begin = model.data() + offset + func.header_size;
    if (!BuildLayer(i, model.subspan(offset, static_cast<std::size_t>(func.header_size)),
                    {reinterpret_cast<const float*>(weights_begin),
                     static_cast<std::size_t>(func.weights_size)})) {
      return false;
    }
    offset +=
        static_cast<std::size_t>(func.header_size) + static_cast<std::size_t>(func.weights_size);
  }
  // This runs after every layer is built, because sources refer to layers by index.
  if (!CheckDataFlow()) return false;
  for (int r = 0; r < header.n_results; ++r) {
    // Result r needs an r-th collected output, and its size may not exceed that output's capacity,
    // since out_capacities_ runs parallel to outs_.
    if (static_cast<std::size_t>(r) >= outs_.size() || header.result_size[r] < 0 ||
        static_cast<std::uint64_t>(header.result_size[r]) > out_capacities_[r]) {
      return Fail(1, -1);
    }
  }
  // The pool gets the allocator's unused floats from its cursor on, or 0 when used has passed
  // limit.
  const std::uint64_t rest = allocator->limit - std::min(allocator->limit, allocator->used);
  if (!engine->blob_allocator.Init(allocator->cursor, rest)) return Fail(2, -1);
  return true;
}

bool C_DeepNN::BuildLayer(int i, std::span<const std::uint32_t> record_words,
                          std::span<const float> weights) {
  const auto& func = *reinterpret_cast<const qb3340::S_FuncHeader*>(record_words.data());
  const qb3340::BlockKind* kind = qb3340::FindBlockKind(func.func_type);
  std::unique_ptr<C_BaseFunc> layer = MakeLayer(func.func_type);
  if (kind == nullptr || layer == nullptr) return Fail(5, i);
  C_BaseFunc& built = *layer;
  // layers_ owns the layer, and func_table_ keeps its raw pointer in record order for Link and
  // every later pass.
  layers_.push_back(std::move(layer));
  func_table_.push_back(&built);
  built.type = static_cast<std::uint32_t>(func.func_type);
  built.id = static_cast<std::uint32_t>(func.index);
  built.context = LayerContext{allocator_, debug_info_, engine_};
  built.is_output = func.is_output != 0;
  // The record holds at least its kind's words (checked by the caller).
  const int channels =
      kind->channel_word == 0 ? 0 : static_cast<int>(record_words[kind->channel_word]);
  // The record is kept before Link, so the layer's own fields are already set while it links.
  built.KeepRecord(record_words);
  // A layer that cannot link is refused with code 8.
  if (!built.Link(func_table_, i, func, channels)) return Fail(8, i);
  // Layers that read the network input see its channels while they set up;
  // the pointer is bound on every pass.
  if (built.n_src_linked == 0) built.SetImage(header_->in_channels);
  if (!built.Init(record_words, weights)) return Fail(6, i);
  if (built.is_output) {
    // An LSTM gives those of its sequence output and its final hidden and
    // cell states that its record names, in that order.
    const std::int32_t results = kind->output == qb3340::OutputLayout::sequence_and_states
                                     ? qb3340::LSTMResults(func.is_output)
                                     : 1;
    // Each set bit of results adds one output. For example, 0b101 adds two: out and out3.
    if (outs_.size() + std::popcount(static_cast<std::uint32_t>(results)) > qb3340::kMaxResults)
      return Fail(8, i);
    float* const outputs[] = {built.out, built.out2, built.out3};
    // The main output is bounded by out_capacity, and both state outputs by state_capacity.
    const std::uint64_t capacities[] = {built.out_capacity, built.state_capacity,
                                        built.state_capacity};
    for (int k = 0; k < 3; ++k) {
      // Bit k selects outputs[k], so outputs keep the order out, out2, out3.
      if ((results & (1 << k)) == 0) continue;
      outs_.push_back(outputs[k]);
      out_capacities_.push_back(capacities[k]);
    }
  }
  return true;
}

bool C_DeepNN::CheckDataFlow() {
  // A saturating product, so a huge input compares as large instead of wrapping small.
  const std::uint64_t input_floats = saturating::Multiply(
      ChannelStride(header_->in_width, header_->in_height), header_->in_channels);
  const bool input_is_vector = IsVector(header_->in_width, header_->in_height);
  for (std::size_t i = 0; i < func_table_.size(); ++i) {
    C_BaseFunc& layer = *func_table_[i];
    // Virtual concats are never run, so they have nothing to check.
    if (layer.IsVirtualConcat()) continue;
    // A layer produces when it already has an out pointer or will draw out_size floats from the
    // pool.
    const bool produces = layer.out != nullptr || layer.out_size != 0;
    // A layer that is read, or is a result, but writes nothing is refused with reason 9 and code
    // 6.
    if (!produces && (layer.n_consumers > 0 || layer.is_output)) {
      debug_info_->reason = 9;
      return Fail(6, static_cast<int>(i));
    }
    // Every source must hold the planes the layer reads from it, and only
    // the kinds that read a vector may read one.
    for (const Source& source : layer.sources) {
      // A negative source index means the network input.
      const bool vector =
          source.index < 0 ? input_is_vector : func_table_[source.index]->OutputIsVector();
      if (vector && !qb3340::ReadsVector(static_cast<std::int32_t>(layer.type))) {
        return Fail(8, static_cast<int>(i));
      }
      // The planes read times the channels taken, with a negative count taken as 0. For example,
      // 100 floats × 3 channels needs 300, so a producer holding 256 fails with code 8.
      const std::uint64_t needed = saturating::Multiply(
          layer.InputPlaneFloats(), static_cast<std::uint64_t>(std::max(source.channels, 0)));
      const std::uint64_t held =
          source.index < 0 ? input_floats : func_table_[source.index]->out_capacity;
      if (needed > held) return Fail(8, static_cast<int>(i));
    }
  }
  return true;
}

void C_DeepNN::GiveBack(C_BaseFunc& producer) {
  // The pointer is cleared after release, so a second GiveBack on the same layer does nothing.
  const auto give_back = [this](float*& block) {
    if (block == nullptr) return;
    engine_->blob_allocator.Deallocate(block);
    block = nullptr;
  };
  // Only blocks the pool handed out are returned; an out pointer with out_size 0 is left alone.
  if (producer.out_size != 0) give_back(producer.out);
  if (producer.state_size != 0) {
    give_back(producer.out2);
    give_back(producer.out3);
  }
}

bool C_DeepNN::TakeFromPool(C_BaseFunc& layer) {
  C_BlobAlloc& pool = engine_->blob_allocator;
  // The assignment inside the test also stores the block.
  if (layer.out_size != 0 && (layer.out = pool.Allocate(layer.out_size)) == nullptr) return false;
  if (layer.state_size == 0) return true;
  // Both states are drawn even if the first fails. Whatever was taken is returned by the closing
  // GiveBack loop in Operate.
  layer.out2 = pool.Allocate(layer.state_size);
  layer.out3 = pool.Allocate(layer.state_size);
  return layer.out2 != nullptr && layer.out3 != nullptr;
}

bool C_DeepNN::Operate(float* input, S_TZInfo& info) {
  bool ok = true;
  // ok stops the loop after the first failure.
  for (std::size_t i = 0; ok && i < func_table_.size(); ++i) {
    C_BaseFunc& layer = *func_table_[i];
    if (layer.IsVirtualConcat()) continue;
    if (!TakeFromPool(layer)) {
      ok = false;
      break;
    }
    // Resets this layer's read count; the layers that read it raise the count later in this pass.
    layer.n_consumed = 0;
    for (Source& source : layer.sources) {
      if (source.index < 0) {
        // The input pointer is bound again on every pass.
        source.src = input;
        continue;
      }
      source.src = func_table_[source.index]->out;
      // Counts one read of the producer per source entry.
      ++func_table_[source.index]->n_consumed;
    }
    if (!layer.Operate()) {
      debug_info_->status = 3;
      Fail(7, static_cast<int>(i));
      ok = false;
      break;
    }
    if (dump_outputs) layer.DumpOutput(dump_dir);
    // The first layer's input is dumped on every pass.
    if (dump_inputs || i == 0) layer.DumpInput(dump_dir);
    for (const Source& source : layer.sources) {
      if (source.index < 0) continue;
      C_BaseFunc& producer = *func_table_[source.index];
      // A producer's blocks go back once its last consumer has run; with 2 consumers, that is
      // after the second one.
      if (producer.n_consumed == producer.n_consumers) GiveBack(producer);
    }
  }
  // Whatever the pass left taken (a failed pass, an output nobody reads)
  // goes back, so repeated passes do not drain the pool.
  for (C_BaseFunc* layer : func_table_) GiveBack(*layer);
  if (!ok) return false;
  // Results go to one of two slot ranges, chosen by result_bank.
  const int slots = result_bank == 0 ? kResultSlotsBank0 : kResultSlotsBank1;
  for (int r = 0; r < header_->n_results; ++r) {
    float* destination = info.slots[slots + r];
    // A missing destination or output is skipped, not treated as an error.
    if (destination == nullptr || outs_[r] == nullptr) continue;
    // result_size counts floats, and each float is 4 bytes.
    std::memcpy(destination, outs_[r], static_cast<std::size_t>(header_->result_size[r]) * 4);
  }
  // Flips the bank between 0 and 1, but only after a pass that succeeded.
  result_bank = 1 - result_bank;
  return true;
}

}  // namespace kova::emulator
