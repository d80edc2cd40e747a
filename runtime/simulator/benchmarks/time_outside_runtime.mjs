// Times a model of the network benchmark in an outside runtime
// (onnxruntime-node's CPU provider), a yardstick for the simulator's frame
// times: the median of 20 runs after a warm-up, on one thread and on all
// the machine's processors. The benchmark runs it and checks the output it
// writes against its naive reference.
//
// Usage: node time_outside_runtime.mjs RUNTIME_FOLDER MODEL INPUT OUTPUT DIM...
//   RUNTIME_FOLDER  where scripts/install-outside-runtime.sh installed it
//   MODEL           the ONNX file; its input is `x`
//   INPUT           x as little-endian float32, of dimensions DIM...
//   OUTPUT          written with the model's first output, float32
// Prints "<one thread ms> <all threads ms>"; on failure, why, and exits 1.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { availableParallelism } from "node:os";
import path from "node:path";

const RUNS = 20;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Milliseconds of each run after the first, and the last run's outputs.
async function time(ort, model, feeds, threads) {
  const session = await ort.InferenceSession.create(model, {
    executionProviders: ["cpu"],
    intraOpNumThreads: threads,
    interOpNumThreads: threads,
  });
  let outputs = await session.run(feeds);
  const times = [];
  for (let run = 0; run < RUNS; ++run) {
    const start = process.hrtime.bigint();
    outputs = await session.run(feeds);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { ms: median(times), output: outputs[session.outputNames[0]].data };
}

async function main() {
  const [folder, model, inputFile, outputFile, ...dims] = process.argv.slice(2);
  if (dims.length === 0) throw new Error("usage: RUNTIME_FOLDER MODEL INPUT OUTPUT DIM...");
  const ort = createRequire(path.resolve(folder, "package.json"))("onnxruntime-node");
  const shape = dims.map(Number);
  const bytes = readFileSync(inputFile);
  const values = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  if (values.length !== shape.reduce((a, b) => a * b, 1)) {
    throw new Error(`${inputFile} does not hold ${dims.join(" x ")} floats`);
  }
  const feeds = { x: new ort.Tensor("float32", values, shape) };
  const one = await time(ort, model, feeds, 1);
  const all = await time(ort, model, feeds, availableParallelism());
  writeFileSync(outputFile, Buffer.from(one.output.buffer, one.output.byteOffset, one.output.byteLength));
  console.log(`${one.ms} ${all.ms}`);
}

main().catch((error) => {
  console.log(`outside runtime: ${error.message.split("\n")[0]}`);
  process.exit(1);
});
