/*
 * Exposes onnx_class readers to callers as signed 32-bit handles kept in a process-wide registry.
 * Create stores a new reader and writes its handle. Every other entry point looks the handle up
 * and forwards to that reader. Destroy removes the reader, after which the handle finds nothing.
 * An unknown handle gives READER_INVALID_ARGUMENT from the status calls, 0 from GetNodeCount and
 * an empty string from the text getters.
 */
#include "onnx_reader.h"

#include <new>

#include "kova/handle_registry.h"
#include "onnx_class.h"

namespace onnx_reader {
namespace {

// Handles are signed 32-bit; the registry stops handing them out before the
// counter would overflow.
kova::HandleRegistry<onnx_class, std::int32_t>& Registry() {
  return kova::ProcessRegistry<onnx_class, std::int32_t>();
}

// The compile drivers make one call at a time on a reader they own.
onnx_class* Find(std::int32_t handle) { return Registry().Find(handle).get(); }

}  // namespace

std::int32_t Create(std::int32_t* handle) {
  if (handle == nullptr) return READER_INVALID_ARGUMENT;
  std::int32_t created = 0;
  try {
    created = Registry().Create();
  } catch (const std::bad_alloc&) {
    created = 0;
  }
  *handle = created;
  // A zero handle, whether the registry returned it or bad_alloc was caught, is still written to
  // *handle and reported as READER_NO_MEMORY.
  return created == 0 ? READER_NO_MEMORY : READER_OK;
}

std::int32_t LoadEx(std::int32_t handle, const void* model, std::uint32_t size) {
  // Create reports handle 0 as failure, so it is turned away here before the lookup, along with a
  // missing or empty model.
  if (handle == 0 || model == nullptr || size == 0) return READER_INVALID_ARGUMENT;
  onnx_class* reader = Find(handle);
  if (reader == nullptr) return READER_INVALID_ARGUMENT;
  return reader->LoadEx(model, size);
}

std::int32_t LoadDarkNet(std::int32_t handle, const void* cfg, std::uint32_t cfg_size,
                         const void* weights, std::uint32_t weights_size) {
  onnx_class* reader = Find(handle);
  if (reader == nullptr || cfg == nullptr || cfg_size == 0 || weights == nullptr ||
      weights_size == 0) {
    return READER_INVALID_ARGUMENT;
  }
  return reader->LoadDarkNet(cfg, cfg_size, weights, weights_size);
}

std::int32_t GetNetworkInfo(std::int32_t handle, network_info* info) {
  onnx_class* reader = Find(handle);
  if (reader == nullptr || info == nullptr) return READER_INVALID_ARGUMENT;
  return reader->GetNetworkInfo(info);
}

std::int32_t GetNodeCount(std::int32_t handle) {
  const onnx_class* reader = Find(handle);
  // A result of 0 can mean an unknown handle as well as a model with no nodes.
  return reader == nullptr ? 0 : reader->GetNodeCount();
}

std::int32_t GetNode(std::int32_t handle, std::int32_t index, onnx_node* node) {
  onnx_class* reader = Find(handle);
  if (reader == nullptr || node == nullptr) return READER_INVALID_ARGUMENT;
  return reader->GetNode(index, node);
}

std::string GetNodeOrigin(std::int32_t handle, std::int32_t index) {
  const onnx_class* reader = Find(handle);
  return reader == nullptr ? "" : reader->NodeOrigin(index);
}

std::string GetRefusalTail(std::int32_t handle) {
  const onnx_class* reader = Find(handle);
  return reader == nullptr ? "" : reader->refusal_tail();
}

const char* GetErrorText(std::int32_t handle) {
  const onnx_class* reader = Find(handle);
  return reader == nullptr ? "" : reader->message_text().c_str();
}

std::string GetReplacedConvTranspose(std::int32_t handle) {
  const onnx_class* reader = Find(handle);
  return reader == nullptr ? "" : reader->ReplacedConvTranspose();
}

void Destroy(std::int32_t handle) { Registry().Destroy(handle); }

}  // namespace onnx_reader
