#pragma once

// The common part of every layer: where its data comes from, where its
// output goes, and the steps every kind has (set-up and run).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine_tables.h"
#include "kova/emulator/engine_records.h"
#include "kova/emulator/tz_allocator.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_memory.h"

namespace kova::emulator {

struct Source {
  float* src = nullptr;
  int channels = 0;
  int index = -1;  // producing layer, -1 for the network input
  int via = 0;     // virtual Concat the source was reached through, 0 when direct
};

// What the layers of one network share.
struct LayerContext {
  C_TZAllocator* allocator = nullptr;
  S_DebugInfo* debug_info = nullptr;
  EngineTables* engine = nullptr;
};

// Names and sizes of a layer's dump files; no suffix, no files.
struct DumpShape {
  const char* suffix = nullptr;
  int width = 0, height = 0, input_channels = 0;
  int out_width = 0, out_height = 0, out_channels = 0;
};

class C_BaseFunc {
 public:
  virtual ~C_BaseFunc() = default;

  // The record's bytes (at least its kind's record size) and its weights,
  // both bounded by the model.
  virtual bool Init(std::span<const std::uint32_t> record, std::span<const float> weights) = 0;
  virtual bool Operate() = 0;
  virtual bool IsVirtualConcat() const { return false; }
  // Called before linking, for kinds whose record decides how they link.
  virtual void KeepRecord(std::span<const std::uint32_t> record) { (void)record; }
  // Floats of one input channel plane the kind reads from each source.
  virtual std::uint64_t InputPlaneFloats() const = 0;
  // Whether the output is one vector (a 1 x 1 tensor), which only the kinds
  // the engine rules name may read.
  virtual bool OutputIsVector() const { return false; }
  virtual DumpShape Dump() const { return {}; }

  // Links the layer's sources; a channel count other than 0 (from the
  // record word the kind's row names) is the layer's own.
  bool Link(std::span<C_BaseFunc* const> funcs, int i, const qb3340::S_FuncHeader& record,
            int channel_count);
  // Makes the network input the layer's only source; the runner binds its
  // address on every pass.
  void SetImage(int in_channels);
  void DumpInput(const std::string& dir) const;
  void DumpOutput(const std::string& dir) const;

  std::uint32_t type = 0;
  std::uint32_t id = 0;  // the record's index, set by the builder
  float* out = nullptr;
  float* out2 = nullptr;             // LSTM: the final hidden state
  float* out3 = nullptr;             // LSTM: the final cell state
  std::uint64_t out_capacity = 0;    // floats at out (arena or pool)
  std::uint64_t state_capacity = 0;  // floats at out2 and at out3
  std::vector<Source> sources;
  int n_src_linked = 0;
  int channels = 0;
  int n_consumers = 0;
  int n_consumed = 0;
  std::uint32_t out_size = 0;    // floats taken from the pool per pass; 0: arena
  std::uint32_t state_size = 0;  // the same for out2 and out3
  bool is_output = false;
  LayerContext context;

 protected:
  // Takes a block of floats from the arena when the layer is a network
  // result, else leaves its size for the pool (pool_floats). False when the
  // arena has no room.
  bool PlaceBlock(std::uint64_t floats, float*& block, std::uint32_t& pool_floats,
                  std::uint64_t& capacity);
  // The output the kind's record asks for (qb3340::OutputOf), and an LSTM's
  // two final states.
  bool PlaceOutput(const qb3340::BlockOutput& output);
  // Channel c of the operand whose sources start at source first.
  const float* ChannelPlane(std::size_t first, int c, std::uint64_t plane_floats) const;
  // The first source of the last group of sources reached one way.
  std::size_t LastSourceGroup() const;
  int SourceChannels(std::size_t first) const;
  void SetReason(int reason) const { context.debug_info->reason = reason; }

 private:
  bool AddSource(const Source& source, C_BaseFunc* producer, bool counts);
  // Takes the sources of layer c (a virtual Concat or a pass-through) as
  // this layer's own.
  void ProcessConcat(std::span<C_BaseFunc* const> funcs, int c);
  bool link_failed_ = false;
};

}  // namespace kova::emulator
