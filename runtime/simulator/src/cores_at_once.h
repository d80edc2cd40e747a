#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// How many vector cores of each running cluster compute at once (the
// cluster's compute slots). Where the board's threads fit the processors
// the process may use, all four; where they outnumber them, the
// processors shared out among the clusters, at least one each, so the
// threads that want a processor are about as many as there are.
std::uint32_t CoresComputingAtOnce(std::uint32_t clusters, std::size_t processors);

}  // namespace kova
