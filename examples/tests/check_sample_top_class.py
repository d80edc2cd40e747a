"""Walks the sample's road (picture to tensor, compile, run on the simulator
with kova_run_model) and checks the printed top results against numpy's
float64 forward pass of the same network over the same tensor.

Usage: check_sample_top_class.py TOOLS_DIR RUN_MODEL SAMPLE_DIR WORK_DIR
"""
import re
import subprocess
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import make_sample  # noqa: E402

tools, run_model, sample, work = (Path(a) for a in sys.argv[1:5])
work.mkdir(parents=True, exist_ok=True)
tensor_file, model_file = work / "sample_picture.bin", work / "sample_network.kova"

subprocess.run([tools / "kova_image_converter_console", sample / "sample_picture.png", tensor_file,
                "32", "32", "rgb", "255", "255", "255", "0", "0", "0", "QB5590"], check=True)
subprocess.run([tools / "kova_compiler_console", "QB5590", "ONNX", sample / "sample_network.onnx", model_file, "0"],
               check=True)
printed = subprocess.run([run_model, model_file, tensor_file, "3"], check=True, capture_output=True,
                         text=True).stdout
print(printed)
ranked = [(int(c), float(s)) for c, s in re.findall(r"^\d+\. class (\d+): (\S+)$", printed, re.M)]

# The converter's tensor: 32 x 32 x 4 floats, the fourth channel padding.
image = np.fromfile(tensor_file, "<f4").reshape(32, 32, 4)[:, :, :3].transpose(2, 0, 1)[None]
scores = make_sample.sample_scores(image)[0]
expected = np.argsort(-scores)[:3]
print("numpy:", [(int(c), round(float(scores[c]), 6)) for c in expected])

if len(ranked) != 3 or ranked[0][0] != expected[0]:
    sys.exit(f"top class {ranked[0][0] if ranked else None} differs from numpy's {expected[0]}")
tolerance = 1e-4 * np.abs(scores).max() + 1e-5
for c, s in ranked:
    if abs(s - scores[c]) > tolerance:
        sys.exit(f"class {c} scores {s}, numpy {scores[c]}")
