// The runtime does not carry the QB3340 family's board programs yet, so a
// board cannot be loaded and a load reports that its programs are missing.

#include "qb3340_programs.h"

namespace kova {

QB3340Program FindQB3340Program(const char*) noexcept { return {}; }

}  // namespace kova
