#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "onnx_node.h"

namespace kova::qb5590 {

// Where the back-end takes the node records from: the reader behind a
// handle, or records held in memory. The arrays a record points at must stay
// valid until the build ends: constants are copied from them only after
// every record has been converted and the window planned.
class NodeSource {
 public:
  virtual ~NodeSource() = default;
  virtual std::uint32_t Count() = 0;
  // Copies record `index`; throws the loader's Exc 4 when it cannot.
  virtual void Get(std::uint32_t index, onnx_node* node) = 0;
  // The source node of record `index` as refusals name it (refusal_tail.h);
  // "" where the records name none.
  virtual std::string Origin(std::uint32_t /*index*/) { return ""; }
};

class RecordNodeSource : public NodeSource {
 public:
  explicit RecordNodeSource(const std::vector<onnx_node>& records) : records(records) {}
  std::uint32_t Count() override { return static_cast<std::uint32_t>(records.size()); }
  void Get(std::uint32_t index, onnx_node* node) override { *node = records.at(index); }

 private:
  const std::vector<onnx_node>& records;
};

}  // namespace kova::qb5590
