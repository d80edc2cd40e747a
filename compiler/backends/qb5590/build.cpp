/*
 * Builds a QB5590 memory image from a model's records. Build reads the network info from a reader
 * handle and wraps the reader as a NodeSource. BuildFromNodes runs BuildSteps and adds the rule
 * text to refusals of the whole model. BuildSteps checks the inputs and lays out the function
 * header table and headers in unit 0's window, with the same span claimed in the other units. It
 * then fills one initialization header per input, converts each node, plans memory and writes the
 * image. Each refusal is an Exc; ThrowNamingNode appends the node's origin and rule and drops the
 * rule, so BuildFromNodes passes refusals that already name a node straight through.
 */
#include <cstring>
#include <string>
#include <utility>

#include <kova/function_kinds.h>
#include <kova/memory_map.h>

#include "layer_types.h"
#include "onnx_reader.h"
#include "qb5590/format_rules.h"
#include "qb5590/loader.h"
#include "qb5590/node_source.h"
#include "qb5590/refusal_rules.h"
#include "qb5590/unit_window.h"
#include "refusal_tail.h"

namespace kova {
namespace {

// The records of the model loaded behind a reader handle.
class ReaderNodeSource : public qb5590::NodeSource {
 public:
  explicit ReaderNodeSource(std::int32_t reader) : reader(reader) {}
  // A negative count from the reader reads as 0, which SizeFunctionHeaders then refuses as too few
  // nodes.
  std::uint32_t Count() override {
    const std::int32_t count = onnx_reader::GetNodeCount(reader);
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
  }
  void Get(std::uint32_t index, onnx_node* node) override {
    // Any nonzero status from the reader becomes code 4 with the reader's own error text.
    KOVA_QB5590_Loader::ThrowReaderErrorIf(
        reader, onnx_reader::GetNode(reader, static_cast<std::int32_t>(index), node) != 0, 4);
  }
  std::string Origin(std::uint32_t index) override {
    return onnx_reader::GetNodeOrigin(reader, static_cast<std::int32_t>(index));
  }

 private:
  std::int32_t reader;
};

// Rounds up to the next multiple of 8: an address ending in 0x13 gives 0x13 % 8 = 3, so 5 bytes
// are added and it lands on 0x18; an aligned address gets (8 - 0) % 8 = 0.
std::uint8_t* AlignUp8(std::uint8_t* address) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  return address + ((8 - value % 8) % 8);
}

}  // namespace

KOVA_QB5590_Loader::KOVA_QB5590_Loader() = default;
KOVA_QB5590_Loader::~KOVA_QB5590_Loader() = default;

// number < 0 marks a refusal of the whole model, whose reason goes out bare; otherwise the reason
// is prefixed "ERROR: Node N (kind): ". The rule rides along in the Exc for ThrowNamingNode to
// append.
void KOVA_QB5590_Loader::ThrowIf(bool condition, int code, const std::string& reason,
                                 const char* kind, std::int64_t number, const std::string& rule) {
  if (!condition) return;
  if (number < 0) throw Exc(code, reason, rule);
  throw Exc(code, "ERROR: Node " + std::to_string(number) + " (" + kind + "): " + reason, rule);
}

// The new Exc carries the code and the completed text but no rule, which is how BuildFromNodes
// tells that the rule has already been given.
void KOVA_QB5590_Loader::ThrowNamingNode(const Exc& failure, const std::string& origin) {
  std::string text = failure.what();
  AppendRefusalTail(text, origin, failure.rule);
  throw Exc(failure.code, text);
}

void KOVA_QB5590_Loader::ThrowReaderErrorIf(std::int32_t reader, bool condition, int code) {
  if (condition) throw Exc(code, onnx_reader::GetErrorText(reader));
}

// end must lie no lower than unit 0's base and at most SDRAM_SIZE past it; the rule text reports
// the distance from the base.
void KOVA_QB5590_Loader::CheckWithinWindow(const std::uint8_t* end) const {
  ThrowIf(end < units->bases[0] || end - units->bases[0] > static_cast<std::ptrdiff_t>(SDRAM_SIZE),
          4, "Model is too big", "", -1,
          "the whole model: its header and the headers of its functions take " +
              qb5590::BytesText(static_cast<std::uint64_t>(end - units->bases[0])) +
              ", more than the model window of " + qb5590::BytesText(SDRAM_SIZE));
}

void KOVA_QB5590_Loader::CheckModelSize(const std::uint8_t* end) {
  CheckWithinWindow(end);
  // Only after the check does unit 0's window claim up to end.
  units->windows[0]->Claim(end);
}

void KOVA_QB5590_Loader::Build(std::int32_t reader, bool use_multi_unit, std::uint32_t** dst,
                               std::uint32_t* dst_size) {
  message.clear();
  network_info info{};
  ThrowReaderErrorIf(reader, onnx_reader::GetNetworkInfo(reader, &info) != 0, 4);
  ReaderNodeSource nodes(reader);
  BuildFromNodes(info, nodes, use_multi_unit, dst, dst_size);
}

void KOVA_QB5590_Loader::BuildFromNodes(const network_info& info, qb5590::NodeSource& nodes,
                                        bool use_multi_unit, std::uint32_t** dst,
                                        std::uint32_t* dst_size) {
  try {
    BuildSteps(info, nodes, use_multi_unit, dst, dst_size);
  } catch (const Exc& failure) {
    // A refusal of the whole model still has its rule to give; one that
    // names its node has given it.
    if (failure.rule.empty()) throw;
    ThrowNamingNode(failure, "");
  }
}

void KOVA_QB5590_Loader::BuildSteps(const network_info& info, qb5590::NodeSource& nodes,
                                    bool use_multi_unit, std::uint32_t** dst,
                                    std::uint32_t* dst_size) {
  // Each build starts from an empty message, empty constants and a fresh unit set, so none of
  // these three carries over from an earlier build on this loader.
  message.clear();
  constants = {};
  units.emplace(use_multi_unit);

  ThrowIf(info.input_count < 1 || info.input_count > 32, 4, "Invalid input number", "", -1,
          "the whole model: the QB5590 takes 1 to 32 network inputs, and this model has " +
              std::to_string(info.input_count));
  // The count is narrowed to unsigned only after the 1-to-32 check has passed.
  input_count = static_cast<std::uint32_t>(info.input_count);
  for (std::uint32_t i = 0; i < input_count; ++i) {
    const network_input_shape& shape = info.inputs[i];
    for (const auto& [name, value] :
         {std::pair{"channels", shape.channels}, std::pair{"height", shape.height},
          std::pair{"width", shape.width}}) {
      ThrowIf(value < 1, 4,
              "Invalid input dimensions: input " + std::to_string(i) + " has " + name + " " +
                  std::to_string(value),
              "", -1,
              "every network input has channels, height and width of 1 or more; a dimension "
              "the model leaves open (symbolic or missing) reads as 0 or -1: declare the "
              "input's shape");
    }
  }

  const std::uint32_t header_bytes = SizeFunctionHeaders(nodes, info);
  auto* first_header = reinterpret_cast<std::uint8_t*>(Function(0, 0));
  // Aligning the header end to 8 can push it past the window, so the size is checked again on the
  // aligned end. header_length is measured from unit 0's model header, not from the first function
  // header, so it also counts whatever lies before that header.
  std::uint8_t* next_free = AlignUp8(first_header + header_bytes);
  CheckModelSize(next_free);
  units->headers[0]->header_length =
      static_cast<std::uint32_t>(next_free - reinterpret_cast<std::uint8_t*>(units->headers[0]));
  // Zeroes every function header before any is filled, so fields a converter leaves unset read 0.
  std::memset(first_header, 0, header_bytes);
  // Each other unit claims the same span past its own base that unit 0's headers take, so offsets
  // stay alike across units.
  for (std::uint32_t unit = 1; unit < Units(); ++unit) {
    units->windows[unit]->Claim(units->bases[unit] + (next_free - units->bases[0]));
  }

  // Inputs take function numbers 0 to input_count - 1, and node i becomes function input_count +
  // i.
  for (std::uint32_t i = 0; i < input_count; ++i) FillInitialization(i, info.inputs[i]);

  // SizeFunctionHeaders set functions to the input count plus nodes.Count(), so this is the node
  // count it laid out.
  const std::uint32_t node_count = units->headers[0]->functions - input_count;
  for (std::uint32_t i = 0; i < node_count; ++i) {
    onnx_node node;
    nodes.Get(i, &node);
    try {
      // next_free is passed by reference, so the converter may move it. A refusal raised here is
      // rethrown with the node's origin.
      ConvertNode(node, input_count + i, next_free);
    } catch (const Exc& failure) {
      ThrowNamingNode(failure, nodes.Origin(i));
    }
  }

  // Everything that can refuse the model comes before the weights are
  // copied into the window.
  ComputeSeams();
  try {
    PlanTensorMemory(next_free);
  } catch (const Exc& failure) {
    // The function whose buffer found no room.
    ThrowNamingNode(failure, current < input_count ? "network input " + std::to_string(current)
                                                   : nodes.Origin(current - input_count));
  }
  // These steps run only once planning has succeeded. The constants go into unit 0's window before
  // addresses are relocated and the image is made.
  FillTensorTables();
  qb5590::WriteConstants(constants, *units->windows[0]);
  RelocateAddresses();
  MakeMemoryImage(dst, dst_size);
}

// Lays out the function header table: one entry per input and per node, each pointing at a header
// placed right after the previous one and sized by its function type. Returns the bytes from the
// first function header to the end of the last.
std::uint32_t KOVA_QB5590_Loader::SizeFunctionHeaders(qb5590::NodeSource& nodes,
                                                      const network_info& info) {
  const std::uint32_t node_count = nodes.Count();
  if (node_count == 0)
    ThrowNamingNode(Exc(4, "Too few nodes in source model", kNoLayerLeftRule), "");
  const std::uint32_t inputs = static_cast<std::uint32_t>(info.input_count);
  const std::uint64_t functions = std::uint64_t{inputs} + node_count;
  auto* table = reinterpret_cast<std::uint8_t*>(units->headers[0]->func_header_table);
  const std::uint64_t table_bytes = functions * sizeof(ddr::ModelHeader::FuncHeaderTableItem);
  // table_bytes is checked against the window before table + table_bytes is formed, so an
  // oversized table is refused before that pointer exists. The 64-bit product cannot wrap for
  // 32-bit counts.
  ThrowIf(table_bytes > SDRAM_SIZE, 4, "Model is too big", "", -1,
          "the whole model: the table of its " + std::to_string(functions) +
              " functions must fit the model window of " + qb5590::BytesText(SDRAM_SIZE));
  std::uint8_t* end = table + table_bytes;
  CheckModelSize(end);
  units->headers[0]->functions = static_cast<std::uint32_t>(functions);
  // Units past the first start with no functions.
  for (std::uint32_t unit = 1; unit < Units(); ++unit) units->headers[unit]->functions = 0;

  for (std::uint32_t i = 0; i < inputs; ++i) {
    units->headers[0]->func_header_table[i].item = reinterpret_cast<ddr::FuncHeader*>(end);
    // Every input header has the size of an initialization header.
    end += ddr::HeaderBytes(ddr::initialization);
  }
  CheckModelSize(end);
  for (std::uint32_t i = 0; i < node_count; ++i) {
    units->headers[0]->func_header_table[inputs + i].item = reinterpret_cast<ddr::FuncHeader*>(end);
    onnx_node node;
    nodes.Get(i, &node);
    const ConverterEntry* entry = FindConverter(node.type);
    // An unknown node type is refused here with code 5, before any node is converted.
    if (entry == nullptr) {
      const Exc unsupported(5,
                            "ERROR: Node " + std::to_string(inputs + i) + " (" +
                                LayerTypeName(node.type) + "): Unsupported operation",
                            "the QB5590 has no function for this layer");
      ThrowNamingNode(unsupported, nodes.Origin(i));
    }
    end += ddr::HeaderBytes(entry->type);
    // Checking after each header stops the layout as soon as it leaves the window.
    CheckModelSize(end);
  }
  return static_cast<std::uint32_t>(end - reinterpret_cast<std::uint8_t*>(Function(0, 0)));
}

void KOVA_QB5590_Loader::FillInitialization(std::uint32_t number,
                                            const network_input_shape& shape) {
  ddr::FuncHeader* header = Function(0, number);
  header->type = ddr::initialization;
  header->number = number;
  header->input = number;
  header->side_width = static_cast<std::uint32_t>(shape.width);
  qb5590::SplitWidth(header);
  header->side_height = static_cast<std::uint32_t>(shape.height);
  // The per-unit row count comes from UnitRows with the multi-unit flag; the substrate takes the
  // full width but only this per-unit height.
  header->height = UnitRows(header->side_height, 0, units->multi_unit);
  header->channels = static_cast<std::uint32_t>(shape.channels);
  // aligned_channels is the channel count passed through RoundUpEven.
  header->aligned_channels = static_cast<std::uint32_t>(qb5590::RoundUpEven(header->channels));
  header->substrate_width = header->side_width;
  header->substrate_height = header->height;
  // Only in multi-unit mode is the finished header handed to ReplicateToUnits.
  if (units->multi_unit) ReplicateToUnits(number);
}

void KOVA_QB5590_Loader::ConvertNode(const onnx_node& node, std::uint32_t number,
                                     std::uint8_t*& next_free) {
  // SizeFunctionHeaders has already refused, over the same node indices, every type without a
  // converter, so entry is expected to be found here.
  const ConverterEntry* entry = FindConverter(node.type);
  current_kind = entry->name;
  current_number = number;
  ddr::FuncHeader* header = Function(0, number);
  header->type = entry->type;  // the row's kind, which a converter may refine
  header->number = number;
  header->is_last = node.is_graph_output != 0;
  (this->*entry->convert)(node, header, next_free);
  // The test uses the row's kind, entry->type, not any type the converter wrote into the header;
  // kinds that gather a dense operand skip FailIfDenseOperand.
  if (!ddr::FindFunctionKind(entry->type)->gathers_dense_operand) FailIfDenseOperand(header);
}

}  // namespace kova
