#pragma once

// A back end's flat functions reach their instance by id and answer a code:
// the instance is looked up, the call runs on it, and no exception leaves.

#include <cstdint>
#include <utility>

#include "kova/exception_codes.h"
#include "kova/handle_registry.h"

namespace kova {

// Runs call(object) on the object registered under `id`: `unknown_id` for
// id 0 or an id nobody holds, otherwise the call's code or the code of
// whatever it threw.
template <typename Code, typename Object, typename Call>
Code CallRegistered(const HandleRegistry<Object>& registry, std::uint32_t id, Code unknown_id,
                    Code no_memory, Code unknown, Call&& call) noexcept {
  try {
    const auto object = id == 0 ? nullptr : registry.Find(id);
    if (object == nullptr) return unknown_id;
    return std::forward<Call>(call)(*object);
  } catch (...) {
    return CodeOfCurrentException(no_memory, unknown);
  }
}

}  // namespace kova
