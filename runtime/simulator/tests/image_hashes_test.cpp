// The SHA-256 of every model image the compiler makes from the tests' ONNX
// files, single-unit and multi-unit, and of the simulator's output for it,
// against the committed lists in image_hashes/. A change that is not meant
// to change what the kit produces leaves every line as it is.
//
// Regenerate a list only when a change means to change images, outputs or
// refusals, and say which lines changed and why in the commit:
//   KOVA_WRITE_HASHES=1 ctest --test-dir build -R ImageHashes
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "hash_list.h"
#include "sha256_digest.h"

namespace kova::testing {
namespace {

// A folder of ONNX files, and the list that holds their hashes, split into
// `parts` lists that ctest runs side by side. The bundled sample network is
// the end-to-end table's small_network and the compile tests'
// sample_network.
struct ModelFolder {
  const char* list;
  const char* path;
  std::uint32_t parts = 1;
};

const ModelFolder kFolders[] = {
    {"end_to_end", KOVA_END_TO_END_FIXTURES},
    {"random_networks", KOVA_RANDOM_NETWORK_FIXTURES, 4},
    {"compile_models", KOVA_COMPILE_MODELS_DIR},
    {"light_kind_models", KOVA_COMPILED_MODEL_FIXTURES},
    {"kernel_models", KOVA_KERNEL_MODEL_FIXTURES},
    {"tensor_kind_models", KOVA_TENSOR_KIND_FIXTURES},
};

// One list of a folder.
struct ListPart {
  std::string list;
  const ModelFolder* folder;
  std::uint32_t part;
};

std::vector<ListPart> ListParts() {
  std::vector<ListPart> parts;
  for (const ModelFolder& folder : kFolders) {
    for (std::uint32_t part = 0; part < folder.parts; ++part) {
      const std::string suffix = folder.parts == 1 ? "" : "_" + std::to_string(part);
      parts.push_back({folder.list + suffix, &folder, part});
    }
  }
  return parts;
}

// Fixed by the name alone, so a new model moves no other line between lists.
std::uint32_t PartOf(const std::string& name, std::uint32_t parts) {
  return static_cast<std::uint32_t>(
             std::stoul(Sha256Hex(name.data(), name.size()).substr(0, 2), nullptr, 16)) %
         parts;
}

const std::filesystem::path kLists = KOVA_IMAGE_HASH_LISTS;

// The host hands inputs over with the depth padded to even.
std::size_t InputFloats(const KOVA_TENSOR_SHAPE& shape) {
  return std::size_t{shape.width} * shape.height * ((shape.depth + 1) / 2 * 2);
}

// Values in [-4, 4) that every library and machine draws alike (the
// engine's output is fixed by the standard, unlike its distributions').
std::vector<float> SeededInput(std::size_t floats, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<float> values(floats);
  for (float& value : values) value = static_cast<float>(engine() >> 8) * 0x1p-21f - 4.0f;
  return values;
}

// The model's own input file where its fixture has one, else a seeded
// pattern per input.
std::vector<std::vector<float>> FrameInputs(const KOVA_MODEL_INFO& info,
                                            const std::filesystem::path& onnx_file) {
  std::filesystem::path own = onnx_file;
  own.replace_extension(".input.bin");
  std::vector<std::vector<float>> inputs;
  for (std::uint32_t k = 0; k < std::min<std::uint32_t>(info.input_count, std::size(info.inputs));
       ++k) {
    const std::size_t floats = InputFloats(info.inputs[k]);
    if (k == 0 && std::filesystem::exists(own)) {
      inputs.push_back(ReadFloatFile(own));
      EXPECT_EQ(inputs.back().size(), floats) << own;
      inputs.back().resize(floats);
    } else {
      inputs.push_back(SeededInput(floats, 5590 + k));
    }
  }
  return inputs;
}

// A protobuf varint at `at`, which moves past it; 0 past the end.
std::uint64_t Varint(const std::vector<char>& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes[at++]);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80u) == 0) break;
  }
  return value;
}

// How many times field `number` occurs in the message bytes [begin, end),
// and where the last one's bytes begin and end (length-delimited fields).
std::size_t CountField(const std::vector<char>& bytes, std::size_t begin, std::size_t end,
                       std::uint64_t number, std::size_t* last_begin, std::size_t* last_end) {
  std::size_t count = 0;
  for (std::size_t at = begin; at < end;) {
    const std::uint64_t key = Varint(bytes, at);
    std::size_t length = 0;
    switch (key & 7) {
      case 0: Varint(bytes, at); break;
      case 1: at += 8; break;
      case 2: length = Varint(bytes, at); break;
      case 5: at += 4; break;
      default: return count;
    }
    if ((key >> 3) == number) {
      ++count;
      *last_begin = at;
      *last_end = std::min(at + length, end);
    }
    at += length;
  }
  return count;
}

// The outputs the ONNX file's graph declares (ModelProto.graph is field 7,
// GraphProto.output field 12), read from the wire format alone.
std::size_t DeclaredOutputs(const std::filesystem::path& onnx_file) {
  const std::vector<char> bytes = ReadFileBytes(onnx_file);
  std::size_t graph_begin = 0, graph_end = 0, begin = 0, end = 0;
  if (CountField(bytes, 0, bytes.size(), 7, &graph_begin, &graph_end) == 0) return 0;
  return CountField(bytes, graph_begin, graph_end, 12, &begin, &end);
}

std::string OutputHash(const CompiledModel& model, const std::filesystem::path& onnx_file) {
  SimulatedBoard board({&model});
  // The results are exactly the outputs the graph declares.
  EXPECT_EQ(board.ModelInfo(0).output_count, DeclaredOutputs(onnx_file));
  EXPECT_EQ(board.Process(0, FrameInputs(board.ModelInfo(0), onnx_file)), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  Sha256Digest digest;
  for (const std::vector<float>& output : board.Outputs(0))
    digest.Add(output.data(), output.size() * sizeof(float));
  return digest.Hex();
}

// The compiler's message on one line.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// "IMAGE OUTPUT", or "refused CODE MESSAGE" when the compiler refuses the model.
std::string ModelLine(const std::filesystem::path& onnx_file, bool multi_unit) {
  const CompiledModel model(onnx_file, multi_unit);
  if (model.result() != 0) {
    return "refused " + std::to_string(model.result()) + " " +
           OneLine(KOVA_COMPILER_GetLastError());
  }
  return Sha256Hex(model.words(), std::size_t{model.size()} * sizeof(std::uint32_t)) + " " +
         OutputHash(model, onnx_file);
}

// Every ONNX file under the folder, subfolders too, in a fixed order.
std::vector<std::filesystem::path> OnnxFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".onnx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

HashList HashPart(const ListPart& part) {
  const std::filesystem::path folder = part.folder->path;
  HashList hashes;
  for (const std::filesystem::path& file : OnnxFiles(folder)) {
    const std::string name =
        std::filesystem::relative(file, folder).replace_extension().generic_string();
    if (PartOf(name, part.folder->parts) != part.part) continue;
    for (const bool multi_unit : {false, true}) {
      SCOPED_TRACE(name + (multi_unit ? " multi-unit" : " single-unit"));
      hashes[name + (multi_unit ? " multi" : " single")] = ModelLine(file, multi_unit);
    }
  }
  return hashes;
}

bool WritingLists() {
  const char* write = std::getenv("KOVA_WRITE_HASHES");
  return write != nullptr && std::string(write) == "1";
}

void PrintTo(const ListPart& part, std::ostream* os) { *os << part.list; }

class ImageHashesTest : public ::testing::TestWithParam<ListPart> {};

TEST_P(ImageHashesTest, ImagesAndOutputsMatchTheCommittedList) {
  const ListPart& part = GetParam();
  const std::filesystem::path list = kLists / (part.list + ".txt");
  const HashList produced = HashPart(part);
  ASSERT_FALSE(produced.empty()) << "no ONNX files for " << list << " in " << part.folder->path;
  const std::vector<std::string> differences = DifferencesFromList(ReadHashList(list), produced);
  if (WritingLists()) {
    WriteHashList(list, produced);
    std::cout << "wrote " << list << "; lines changed:\n";
    for (const std::string& difference : differences) std::cout << "  " << difference << "\n";
    return;
  }
  std::string report;
  for (const std::string& difference : differences) report += "\n  " + difference;
  EXPECT_TRUE(differences.empty())
      << differences.size() << " lines differ from " << list << ":" << report;
}

INSTANTIATE_TEST_SUITE_P(ImageHashes, ImageHashesTest, ::testing::ValuesIn(ListParts()),
                         [](const ::testing::TestParamInfo<ListPart>& info) {
                           return info.param.list;
                         });

TEST(Sha256DigestTest, MatchesTheStandardsExamples) {
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Digest().Add("a", 1).Add("bc", 2).Hex(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kova::testing
