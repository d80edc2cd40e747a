// Runs a number of frames of one of the benchmark networks on the
// simulator, after one frame that touches the simulated memory, and prints
// their median and shortest time. For profiling steady frames: with
// KOVA_PERF_CONTROL set to perf's control fifo (and KOVA_PERF_ACK to its
// acknowledgement fifo), the counters run only around those frames, so
// compiling, loading and the first frame stay out of the figures:
//
//   mkfifo ctl ack
//   KOVA_PERF_CONTROL=ctl KOVA_PERF_ACK=ack perf stat -D -1 --control fifo:ctl,ack
//       kova_network_frames NETWORK_FOLDER resnet18 multi 5    (one command line)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulated_model.h"

namespace {

// Sends a command to perf's control fifo, if one is named, and waits for
// perf to acknowledge it.
void PerfControl(const char* command) {
  const char* control = std::getenv("KOVA_PERF_CONTROL");
  if (control == nullptr) return;
  if (const int fd = open(control, O_WRONLY); fd >= 0) {
    static_cast<void>(write(fd, command, std::strlen(command)));
    close(fd);
  }
  if (const char* ack = std::getenv("KOVA_PERF_ACK"); ack != nullptr) {
    if (const int fd = open(ack, O_RDONLY); fd >= 0) {
      char reply[8];
      static_cast<void>(read(fd, reply, sizeof reply));
      close(fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using kova::benchmarks::ReadBytes;
  using kova::benchmarks::ReadFloats;
  const int frames = argc == 5 ? std::atoi(argv[4]) : 0;
  if (frames <= 0 || (std::strcmp(argv[3], "single") != 0 && std::strcmp(argv[3], "multi") != 0)) {
    std::fprintf(stderr, "usage: %s NETWORK_FOLDER NETWORK single|multi FRAMES\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  kova::benchmarks::SimulatedModel model(ReadBytes(folder + "/" + argv[2] + ".onnx"),
                                         std::strcmp(argv[3], "multi") == 0);
  if (!model.error().empty()) {
    std::fprintf(stderr, "%s\n", model.error().c_str());
    return 1;
  }
  const std::vector<float> input = ReadFloats(folder + "/input.bin");
  std::vector<float> output(model.output_size());
  if (!model.RunFrame(input.data(), output.data())) return 1;
  std::vector<double> milliseconds;
  PerfControl("enable\n");
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!model.RunFrame(input.data(), output.data())) return 1;
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  PerfControl("disable\n");
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("%s %s-unit: median %.1f ms, shortest %.1f ms over %d frames\n", argv[2], argv[3],
              milliseconds[milliseconds.size() / 2], milliseconds.front(), frames);
  return 0;
}
