#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// How many vector cores of each running cluster compute at once (the
// cluster's compute slots). Where the board's threads fit the processors
// the process may use, all four; where they outnumber them, the
// processors shared out among the clusters, at least one each, so the
// threads that want a processor are about as many as there are. No thread
// is kept to a processor: the system moves them off one that other work
// holds.
std::uint32_t CoresComputingAtOnce(std::uint32_t clusters, std::size_t processors);

// How many processors the process may use now (at least 1).
std::size_t ProcessorsOfThisProcess();

}  // namespace kova
