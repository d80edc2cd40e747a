"""Where a loaded frame's time goes: processor time against time spent
runnable but waiting for a processor, summed over the board's threads.

Runs kova_network_frames beside busy processes (shells looping on their
own, BUSY_PER_PROCESSOR kept to each processor this script may use) and
answers its perf control fifos itself: at the frames' start and end it
reads every thread's /proc/<pid>/task/<tid>/schedstat (time on a
processor, time waiting in a run queue, time slices), and prints the
difference per frame. Run it under taskset to choose the processors:

    taskset -c 4-7 python3 runtime/simulator/benchmarks/runqueue_waits.py \\
        build/runtime/simulator NETWORK single|multi FRAMES BUSY_PER_PROCESSOR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def thread_figures(pid):
    figures = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                figures[tid] = [int(value) for value in schedstat.read().split()]
        except OSError:
            pass  # the thread ended
    return figures


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    build, network, mode, frames, busy_per_processor = sys.argv[1:]
    frames, busy_per_processor = int(frames), int(busy_per_processor)
    processors = sorted(os.sched_getaffinity(0))
    folder = tempfile.mkdtemp()
    control, acknowledge = f"{folder}/control", f"{folder}/acknowledge"
    os.mkfifo(control)
    os.mkfifo(acknowledge)
    busy = [subprocess.Popen(["taskset", "-c", str(processors[k % len(processors)]),
                              "/bin/sh", "-c", "while :; do :; done"])
            for k in range(busy_per_processor * len(processors))]
    try:
        frames_run = subprocess.Popen(
            [f"{build}/kova_network_frames", f"{build}/kova_benchmark_networks", network, mode,
             str(frames)],
            env=dict(os.environ, KOVA_PERF_CONTROL=control, KOVA_PERF_ACK=acknowledge),
            stdout=subprocess.PIPE, text=True)
        marks = []
        for _ in ("enable", "disable"):
            with open(control) as command:
                command.read()
            marks.append((time.monotonic(), thread_figures(frames_run.pid)))
            with open(acknowledge, "w") as reply:
                reply.write("ack\n")
        said = frames_run.communicate()[0].strip()
    finally:
        for process in busy:
            process.kill()
            process.wait()
        shutil.rmtree(folder)
    (start, before), (end, after) = marks
    on_processor, waiting, slices = (
        sum(figures[i] - before.get(tid, [0, 0, 0])[i] for tid, figures in after.items())
        for i in range(3))
    print(f"{said}\nper frame, {busy_per_processor} busy per processor on {len(processors)}: "
          f"wall {(end - start) * 1e3 / frames:.0f} ms, on a processor {on_processor / 1e6 / frames:.0f} ms, "
          f"runnable but waiting {waiting / 1e6 / frames:.0f} ms, {slices / frames:.0f} time slices, "
          f"{waiting / max(slices, 1) / 1e3:.0f} us waiting a slice")


main()
