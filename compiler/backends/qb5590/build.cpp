#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::Build(std::int32_t, bool, std::uint32_t**, std::uint32_t*) {
  message.clear();
  throw Exc(5, "ERROR: The QB5590 back-end cannot compile models yet.");
}

}  // namespace kova
