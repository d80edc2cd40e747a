#pragma once

// The dispatchers of the element-wise, dense, data-moving and resizing
// functions. Each is made for one function on the cluster's link and keeps
// nothing between functions.

#include <cstdint>

#include "kova/cluster_link.h"

namespace kova {

class BinaryDispatcher {
 public:
  explicit BinaryDispatcher(const ClusterLink& link) : link_(link) {}
  void Process(const ddr::BinaryFuncHeader& header);

  // Fixes a working copy of one operand's header for the kernels' broadcast
  // rules; returns the operand's element count.
  static std::uint32_t CorrectHeader(const ddr::BinaryFuncHeader& header, ddr::FuncHeader& operand);

 private:
  ClusterLink link_;
};

class DenseDispatcher {
 public:
  explicit DenseDispatcher(const ClusterLink& link) : link_(link) {}
  void Process(const ddr::DenseHeader& header);

 private:
  // Builds the input vector behind this cluster's output; returns its length.
  std::uint32_t PrepareInput(const ddr::DenseHeader& header);

  ClusterLink link_;
};

// The operand of a reshape, slice or transpose as the copy loops read it.
struct TensorView {
  const float* data;
  std::uint32_t pixel_floats;  // from one pixel to the next
  std::uint32_t line_pixels;   // from one line to the next
};

// Reshape, slice and transpose: done by the CPU of cluster 0 alone in
// multi-unit mode, while the other clusters wait.
class TensorDispatcher {
 public:
  explicit TensorDispatcher(const ClusterLink& link) : link_(link) {}
  virtual ~TensorDispatcher() = default;
  void Process(const ddr::FuncHeader& header);

 protected:
  // The input function's tensor: the values alone, compact, in row, column,
  // channel order (reshape and transpose), or whole pixels (slice).
  TensorView PrepareInput(const ddr::FuncHeader& header, bool whole_pixels);
  virtual void ProcessInternal(const ddr::FuncHeader& header) = 0;

  // Calls write(row, line) for every output row of the whole tensor, `line`
  // being where that row is stored; in multi-unit mode the rows run through
  // the four clusters' parts in turn. A one-row tensor is every cluster's
  // row 0.
  template <typename Write>
  void ForEachOutputLine(const ddr::FuncHeader& header, Write write) const;

  ClusterLink link_;
};

class ReshapeDispatcher final : public TensorDispatcher {
 public:
  using TensorDispatcher::TensorDispatcher;

 private:
  void ProcessInternal(const ddr::FuncHeader& header) override;
};

class SliceDispatcher final : public TensorDispatcher {
 public:
  using TensorDispatcher::TensorDispatcher;

 private:
  void ProcessInternal(const ddr::FuncHeader& header) override;
};

class TransposeDispatcher final : public TensorDispatcher {
 public:
  using TensorDispatcher::TensorDispatcher;

 private:
  void ProcessInternal(const ddr::FuncHeader& header) override;
};

class ResizeDispatcher {
 public:
  explicit ResizeDispatcher(const ClusterLink& link) : link_(link) {}
  void Process(const ddr::ResizeHeader& header);

 private:
  void ResizeNearest(const ddr::ResizeHeader& header);
  void ResizeLinearAsymmetric(const ddr::ResizeHeader& header);
  void ResizeLinearHalfPixel2(const ddr::ResizeHeader& header);
  void FillPadding(const ddr::FuncHeader& input);
  void RestoreInputPadding(const ddr::ResizeHeader& header);
  void RestoreClusters(const ddr::ResizeHeader& header);

  ClusterLink link_;
};

// The index of the highest set bit.
std::uint32_t Log2(std::uint32_t value);

template <typename Write>
void TensorDispatcher::ForEachOutputLine(const ddr::FuncHeader& header, Write write) const {
  const std::uint32_t first = link_.is_multi_unit ? 0 : link_.cluster_number;
  const std::uint32_t end = link_.is_multi_unit ? CLUSTERS : link_.cluster_number + 1;
  std::uint32_t row = 0;
  for (std::uint32_t k = first; k < end; ++k) {
    const ddr::FuncHeader& part = link_.Header(k, header.number);
    if (header.side_height == 1) row = 0;
    for (std::uint32_t r = 0; r < part.height; ++r, ++row) {
      write(row, part.data + std::size_t{r} * part.substrate_width * part.aligned_channels);
    }
  }
}

}  // namespace kova
