#pragma once

#include <cstdint>

#include "kova/ddr.h"
#include "kova/vector_core_calls.h"

namespace kova {

// What a dispatcher reaches of the board: its own cluster's vector cores and
// the records and models of all four clusters (only multi-unit models use
// the other three).
struct ClusterLink {
  std::uint32_t cluster_number;
  ddr::VXUInterproc* const* vxu_interproc;
  ddr::CPUInterproc* const* cpu_interproc;
  ddr::ModelHeader* const* model_headers;
  bool is_multi_unit;

  ddr::FuncHeader& Header(std::uint32_t cluster, std::uint32_t number) const {
    return *model_headers[cluster]->func_header_table[number].item;
  }
  ddr::FuncHeader& Header(std::uint32_t number) const { return Header(cluster_number, number); }

  // A remote call to one of this cluster's vector cores, and its completion.
  template <typename Params>
  void Request(std::uint32_t core, std::uint32_t function, const Params& params) const {
    RequestCall(*vxu_interproc[core], function, params);
  }
  void Await(std::uint32_t core) const { AwaitCall(*vxu_interproc[core]); }
  void Release(std::uint32_t core) const { ReleaseCall(*vxu_interproc[core]); }
  bool AwaitsRequest(std::uint32_t core) const { return kova::AwaitsRequest(*vxu_interproc[core]); }

  // Requests `function` on every core whose strip of `strips` (the columns
  // its `width` entries give each core) lies inside the tensor, then awaits
  // them all. params(column) gives the parameters of the strip that starts
  // at `column`; a tensor narrower than four columns lists a width for
  // every core, so a strip may start past its last column.
  template <typename Params>
  void OnEachStrip(const ddr::FuncHeader& strips, std::uint32_t function, Params params) const {
    std::uint32_t column = 0;
    bool requested[VXU_IN_CLUSTER] = {};
    for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
      if (column < strips.side_width && strips.width[core] != 0) {
        Request(core, function, params(core, column));
        requested[core] = true;
      }
      column += strips.width[core];
    }
    for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
      if (requested[core]) Await(core);
    }
  }

  // In multi-unit mode, the barrier of the four cluster CPUs.
  void ClusterSync() const {
    if (is_multi_unit) cpu_interproc[0]->cpus_sync.Sync(cluster_number);
  }

  // After reading other clusters' tensors: with buffer reuse a later
  // function of a faster cluster may overwrite what a slower one still
  // reads, so the clusters meet once more.
  void ReuseSync() const {
    if (ReusesBuffers()) ClusterSync();
  }

  // Whether later functions of the model reuse earlier functions' buffers.
  bool ReusesBuffers() const { return model_headers[cluster_number]->is_memory_overlay != 0; }
};

}  // namespace kova
