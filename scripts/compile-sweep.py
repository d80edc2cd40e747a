#!/usr/bin/python3
"""Compiles every model the kit knows for both families and records what
became of each: the image's SHA-256 or the refusal's text.

    scripts/compile-sweep.py run CONSOLE BUILD_DIR OUT.json
    scripts/compile-sweep.py compare BEFORE.json AFTER.json

`run` compiles, with the compiler console CONSOLE, the ONNX and DarkNet
fixtures under BUILD_DIR, onnx's own test models
(/usr/share/libonnx-testdata/data) and the darknet package's configurations
(with the seeded weights kova_darknet_seeded_weights writes), each for
QB3340 and for QB5590 single-unit. `compare` checks that a change to the
refusals changed nothing else: every image is the same, and every refusal
is still a refusal whose text starts with the text it had before."""

import concurrent.futures
import glob
import hashlib
import json
import os
import subprocess
import sys
import tempfile

ONNX_TEST_DATA = "/usr/share/libonnx-testdata/data"
DARKNET_CFG = "/usr/share/darknet/cfg"
BOARDS = ("QB3340", "QB5590")


def onnx_models(build_dir):
    models = sorted(glob.glob(os.path.join(build_dir, "**", "*.onnx"), recursive=True))
    models += sorted(glob.glob(os.path.join(ONNX_TEST_DATA, "**", "model.onnx"), recursive=True))
    return models


def darknet_models(build_dir, scratch):
    """(cfg, weights) pairs: the fixtures with their weights, and the
    package's configurations with seeded weights."""
    pairs = []
    for cfg in sorted(glob.glob(os.path.join(build_dir, "**", "*.cfg"), recursive=True)):
        weights = os.path.splitext(cfg)[0] + ".weights"
        if os.path.exists(weights):
            pairs.append((cfg, weights))
    seeded = glob.glob(os.path.join(build_dir, "**", "kova_darknet_seeded_weights"), recursive=True)
    for cfg in sorted(glob.glob(os.path.join(DARKNET_CFG, "*.cfg"))):
        weights = os.path.join(scratch, os.path.basename(cfg) + ".weights")
        if seeded and subprocess.run([seeded[0], cfg, "1", weights], capture_output=True,
                                     timeout=600).returncode == 0:
            pairs.append((cfg, weights))
    return pairs


def compile_one(console, board, source, weights, scratch):
    out = os.path.join(scratch, hashlib.sha256(f"{board}{source}".encode()).hexdigest())
    args = [console, board, "DARKNET" if weights else "ONNX", source, out, "0"]
    if weights:
        args.append(weights)
    try:
        done = subprocess.run(args, capture_output=True, timeout=600)
    except subprocess.TimeoutExpired:
        return {"status": "timeout"}
    if done.returncode == 0 and os.path.exists(out):
        with open(out, "rb") as image:
            digest = hashlib.sha256(image.read()).hexdigest()
        os.remove(out)
        return {"status": "image", "sha256": digest}
    return {"status": "refused", "text": done.stderr.decode(errors="replace").rstrip("\n")}


def run(console, build_dir, out_path):
    results = {}
    with tempfile.TemporaryDirectory() as scratch:
        jobs = [(board, model, None) for model in onnx_models(build_dir) for board in BOARDS]
        jobs += [(board, cfg, weights) for cfg, weights in darknet_models(build_dir, scratch)
                 for board in BOARDS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            futures = {pool.submit(compile_one, console, board, source, weights, scratch):
                       (board, source) for board, source, weights in jobs}
            for future in concurrent.futures.as_completed(futures):
                board, source = futures[future]
                # Fixtures are named by their place under the build folder,
                # so two builds of the same fixtures compare.
                name = os.path.relpath(source, build_dir) if source.startswith(build_dir) else source
                results[f"{board} {name}"] = future.result()
    with open(out_path, "w") as out:
        json.dump(results, out, indent=1, sort_keys=True)
    counts = {}
    for result in results.values():
        counts[result["status"]] = counts.get(result["status"], 0) + 1
    print(json.dumps(counts))


def own_text(refusal):
    """A refusal's text without what names its node and rule: " (node '...",
    " (section ..." and all after."""
    cuts = [refusal.find(mark) for mark in (" (node '", " (section ")]
    cuts = [cut for cut in cuts if cut >= 0]
    return refusal[:min(cuts)] if cuts else refusal


def same_own_text(old, new):
    """Whether NEW keeps OLD's own text, followed by nothing or by a tail in
    parentheses (a tail with no node names only its rule)."""
    # A text that ends in a space takes its tail without another.
    head = own_text(old).rstrip(" ")
    return new == old or own_text(new).rstrip(" ") == head or new.startswith(head + " (")


def compare(before_path, after_path):
    with open(before_path) as f:
        before = json.load(f)
    with open(after_path) as f:
        after = json.load(f)
    faults = []
    same_images = kept_refusals = 0
    for key, old in sorted(before.items()):
        new = after.get(key)
        if new is None:
            faults.append(f"{key}: missing after")
        elif old["status"] != new["status"]:
            faults.append(f"{key}: {old['status']} became {new['status']}")
        elif old["status"] == "image" and old["sha256"] != new["sha256"]:
            faults.append(f"{key}: image changed")
        elif old["status"] == "refused" and not same_own_text(old["text"], new["text"]):
            faults.append(f"{key}: refusal text changed:\n  {old['text']!r}\n  {new['text']!r}")
        elif old["status"] == "image":
            same_images += 1
        elif old["status"] == "refused":
            kept_refusals += 1
    print(f"{len(before)} compiles: {same_images} identical images, "
          f"{kept_refusals} refusals whose own text is as before, {len(faults)} differences")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "run":
        run(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
