// Writes random weights from a fixed seed for a DarkNet configuration, in
// DarkNet's weights format:
//   kova_darknet_seeded_weights <net.cfg> <seed> <net.weights>

#include <stdexcept>
#include <string>
#include <vector>

#include "libdarknet_network.h"
#include "number_conversion.h"
#include "run_console.h"
#include "whole_file.h"

int main(int argc, char** argv) {
  return kova::console::RunConsole([&] {
    if (argc != 4)
      throw std::runtime_error("usage: kova_darknet_seeded_weights <net.cfg> <seed> <net.weights>");
    const std::vector<char> cfg = kova::console::readWholeFile(argv[1]);
    const auto net = kova::libdarknet::ParseNetwork(std::string(cfg.begin(), cfg.end()));
    const std::vector<char> weights = kova::libdarknet::SeededWeights(
        *net, static_cast<std::uint32_t>(kova::console::ToInt(argv[2])));
    kova::console::WriteWholeFile(
        argv[3], weights.data(), weights.size(),
        {"Cannot create the weights file.", "Cannot write the weights file."});
  });
}
