"""Times the network benchmark's models in an outside runtime (onnxruntime's
CPU provider) as a yardstick for the simulator's frame times: the median of
20 runs after a warm-up, on one thread and on all cores. Usage:

    time_outside_runtime.py NETWORKS_DIR

NETWORKS_DIR is the folder make_networks.py wrote (in a build with
benchmarks: build/runtime/simulator/kova_benchmark_networks). Prints a note
and succeeds without timing when onnxruntime is not installed.
"""
import os
import statistics
import sys
import time
from pathlib import Path

import numpy as np

try:
    import onnxruntime
except ImportError:
    print("onnxruntime is not installed: no outside runtime times")
    sys.exit(0)

folder = Path(sys.argv[1])
x = np.fromfile(folder / "input_planar.bin", dtype="<f4").reshape(1, 3, 224, 224)
for network in ["resnet18", "squeezenet1_1"]:
    for threads in [1, os.cpu_count()]:
        options = onnxruntime.SessionOptions()
        options.intra_op_num_threads = threads
        session = onnxruntime.InferenceSession(str(folder / f"{network}.onnx"), options,
                                               providers=["CPUExecutionProvider"])
        session.run(None, {"x": x})
        times = []
        for _ in range(20):
            start = time.perf_counter()
            session.run(None, {"x": x})
            times.append(time.perf_counter() - start)
        print(f"{network}: outside runtime, {threads} thread(s): {statistics.median(times) * 1e3:.1f} ms")
