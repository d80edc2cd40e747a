// Compiled models with function-header fields changed and the CRC made to
// match again: the simulator refuses each bad one at initialisation, before
// a cluster turns the field into a read or write outside its window, and
// runs whatever it accepts inside the window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "kova/crc32.h"
#include "kova/ddr.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_END_TO_END_FIXTURES;
const std::filesystem::path kOverlayModel = KOVA_OVERLAY_MODEL_FIXTURE "/abs_chain_overlay.onnx";

// Far enough that a stray access cannot land in a neighbouring window, so
// that without the check the sanitizers see it.
constexpr std::uint64_t kFarPastTheWindow = std::uint64_t{1} << 40;

using Change = void (*)(ddr::FuncHeader& header, ddr::ModelHeader& model);

// Every unit's copy changes alike, so that the units still agree.
constexpr std::uint32_t kEveryUnit = CLUSTERS;

struct Corruption {
  const char* name;
  const char* fixture;
  bool multi_unit;
  std::uint32_t unit;  // whose copy of the function changes, or kEveryUnit
  std::uint32_t type;  // the first function of this kind changes
  Change change;
};

std::ostream& operator<<(std::ostream& out, const Corruption& corruption) {
  return out << corruption.name;
}

// Moves a tensor's buffer, keeping `data` where its margins put it.
void MoveBuffer(ddr::FuncHeader& header, std::uint64_t substrate) {
  header.data_address = substrate + (header.data_address - header.substrate_address);
  header.substrate_address = substrate;
}

template <typename Header>
Header& As(ddr::FuncHeader& header) {
  return static_cast<Header&>(header);
}

ddr::FuncHeader* FindFirstOfKind(ddr::ModelHeader& model, std::uint32_t type) {
  auto* part = reinterpret_cast<std::uint8_t*>(&model);
  for (std::uint32_t k = 0; k < model.functions; ++k) {
    auto* header = reinterpret_cast<ddr::FuncHeader*>(
        part + (model.func_header_table[k].item_address - MODEL_HEADER_OFFSET));
    if (header->type == type) return header;
  }
  return nullptr;
}

// Of a kind the table's fixture holds.
ddr::FuncHeader& FirstOfKind(ddr::ModelHeader& model, std::uint32_t type) {
  return *FindFirstOfKind(model, type);
}

const Corruption kCorruptions[] = {
    {"ConvolutionWeightsPastTheWindow", "conv_pads_strides_bias", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::ConvolutionHeader>(h).weights_address = kFarPastTheWindow;
     }},
    {"DenseWeightsPastTheWindow", "gemm", false, 0, ddr::dense,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::DenseHeader>(h).weights_address = kFarPastTheWindow;
     }},
    {"ConvolutionBufferPastTheWindow", "conv_pads_strides_bias", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { MoveBuffer(h, kFarPastTheWindow); }},
    {"BufferOverTheFunctionHeaders", "conv_pads_strides_bias", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { MoveBuffer(h, MODEL_HEADER_OFFSET); }},
    {"OutputCopyPastTheWindow", "abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { h.last_address = kFarPastTheWindow; }},
    {"BufferSizeWrappingAround", "abs", false, 0, ddr::initialization,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       h.substrate_width = 0x80000000u;
       h.substrate_height = 0x80000000u;
       h.data_address = h.substrate_address;
     }},
    {"OperandPastTheTable", "abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader& model) { h.input = model.functions; }},
    {"KindWithoutAHandler", "abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { h.type = ddr::unknown; }},
    {"SmallHeaderTakenForAConvolution", "gemm_abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { h.type = ddr::convolution; }},
    {"PoolingStrideZero", "max_pool_3x3_stride1_pads", false, 0, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { As<ddr::KernelFuncHeader>(h).stride_height = 0; }},
    {"PaddingRowsOverlapping", "max_pool_3x3_stride1_pads", false, 0, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       auto& padding = As<ddr::KernelFuncHeader>(h).padding;
       padding.step = 0;
       padding.left_area.height = UINT32_MAX;
     }},
    {"KernelWindowBeforeTheWindow", "max_pool_3x3_stride1_pads", false, 0, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).input_offset = INT32_MIN;
     }},
    // The border correction of an average that leaves the padding out
    // counts the window's lines inside the input from these counts.
    {"PaddingCountPastItsArea", "average_pool_3x3_stride1_pads", false, 0, ddr::average_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).padding.left_area.padding = 0x9fdfd5dd;
     }},
    {"PaddingCountPastItsAreaMultiUnit", "average_pool_3x3_stride1_pads", true, kEveryUnit,
     ddr::average_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).padding.right_area.padding = 0x9fdfd5dd;
     }},
    // Filled at initialisation: rows far below the input would fill
    // hundreds of megabytes of the window no function uses.
    {"PaddingRowsPastTheInput", "max_pool_3x3_stride1_pads", false, 0, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).padding.left_area.height = 0x200004;
     }},
    {"PaddingRowsPastTheInputMultiUnit", "max_pool_3x3_stride1_pads", true, 3, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).padding.bottom_area.height = 0x200004;
     }},
    {"PaddingStepPastTheInputsLines", "max_pool_3x3_stride1_pads", false, 0, ddr::max_pooling,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::KernelFuncHeader>(h).padding.step *= 64;
     }},
    // The cores' depthwise kernel is 3 x 3 with one stride both ways.
    {"DepthwiseStridesDiffering", "depthwise_stride2", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { As<ddr::KernelFuncHeader>(h).stride_width = 1; }},
    {"DepthwiseKernelNotThreeByThree", "depthwise_stride2", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { As<ddr::KernelFuncHeader>(h).kernel_width = 1; }},
    {"CoreStripWiderThanTheWindow", "abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { h.width[0] = 0x10000000; }},
    {"ConcatenationTermsPastTheRecord", "concat_axis1", false, 0, ddr::concatenation,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { As<ddr::ConcatenationHeader>(h).terms = 1000; }},
    {"SliceStartPastItsOperand", "slice_rows_columns", false, 0, ddr::slice,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) { As<ddr::SliceHeader>(h).y = 0x10000000; }},
    {"ResizeFactorPastTheWindow", "resize_nearest_x2", false, 0, ddr::resize,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::ResizeHeader>(h).scale_factor = 0x10000000;
     }},
    {"OneUnitsDenseShareTooWide", "gemm", true, 1, ddr::dense,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::DenseHeader>(h).cluster_output_channels = 0x40000000;
       As<ddr::DenseHeader>(h).cluster_output_aligned_channels = 0x40000000;
     }},
    // Clusters 1 to 3 would copy a tensor's worth of floats through it.
    {"ConstantBesideTwoTensorOperands", "add_two_tensors", true, kEveryUnit, ddr::addition,
     [](ddr::FuncHeader& h, ddr::ModelHeader&) {
       As<ddr::BinaryFuncHeader>(h).weights_address = kFarPastTheWindow;
     }},
    {"OneUnitRunningAsASingleUnit", "conv_pads_strides_bias", true, 2, ddr::convolution,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) { model.is_multi_unit = 0; }},
    // Buffers alive together lie apart, and constants apart from them.
    {"BufferOverItsOperand", "conv_pads_strides_bias", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader& model) {
       MoveBuffer(h, FirstOfKind(model, ddr::initialization).substrate_address);
     }},
    {"OutputCopyOverAnotherBuffer", "gemm_abs", false, 0, ddr::abs,
     [](ddr::FuncHeader& h, ddr::ModelHeader& model) {
       h.last_address = FirstOfKind(model, ddr::dense).substrate_address;
       model.output_tensors_info.tensor_info[0].address = h.last_address;
     }},
    {"WeightsRunningIntoTheTensors", "conv_pads_strides_bias", false, 0, ddr::convolution,
     [](ddr::FuncHeader& h, ddr::ModelHeader& model) {
       As<ddr::ConvolutionHeader>(h).weights_address = MODEL_HEADER_OFFSET + model.total_length - 8;
     }},
    // The host writes inputs and reads outputs where the tables say.
    {"InputOverTheModelHeader", "abs", false, 0, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) {
       model.input_tensors_info.tensor_info[0].address = MODEL_HEADER_OFFSET;
     }},
    {"InputOverTheModelHeaderMultiUnit", "conv_pads_strides_bias", true, 0, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) {
       model.input_tensors_info.tensor_info[0].address = MODEL_HEADER_OFFSET;
     }},
    {"LaterUnitWithoutInputs", "conv_pads_strides_bias", true, 1, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) { model.input_tensors_info.number = 0; }},
    {"LaterUnitWithoutOutputs", "conv_pads_strides_bias", true, 3, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) { model.output_tensors_info.number = 0; }},
    {"InputTableLongerThanItsRecord", "abs", false, 0, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) { model.input_tensors_info.number = 9; }},
    {"OutputDepthWrapping", "abs", false, 0, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) {
       model.output_tensors_info.tensor_info[0].depth = 0xFFFFFFFFu;
     }},
    {"InputHeightWrappingMultiUnit", "conv_pads_strides_bias", true, 0, ddr::initialization,
     [](ddr::FuncHeader&, ddr::ModelHeader& model) {
       model.input_tensors_info.tensor_info[0].height = 0xFFFFFFFFu;
     }},
    {"InputChannelsWrappingToNoFloats", "abs", false, 0, ddr::initialization,
     [](ddr::FuncHeader& h, ddr::ModelHeader& model) {
       h.channels = 0xFFFFFFFFu;
       h.aligned_channels = 0;
       model.input_tensors_info.tensor_info[0].depth = 0xFFFFFFFFu;
     }},
};

// Where a unit's part begins in the file: unit 0 is whole, the others are
// their headers alone.
std::size_t UnitStart(const std::vector<std::uint32_t>& words, std::uint32_t unit) {
  std::size_t start = 0;
  for (std::uint32_t u = 0; u < unit; ++u) {
    const auto& model = *reinterpret_cast<const ddr::ModelHeader*>(
        reinterpret_cast<const std::uint8_t*>(words.data()) + start);
    start += u == 0 ? model.total_length : model.header_length;
  }
  return start;
}

ddr::FuncHeader* FirstOfKind(std::vector<std::uint32_t>& words, std::uint32_t unit,
                             std::uint32_t type, ddr::ModelHeader*& model) {
  model = reinterpret_cast<ddr::ModelHeader*>(reinterpret_cast<std::uint8_t*>(words.data()) +
                                              UnitStart(words, unit));
  return FindFirstOfKind(*model, type);
}

// Loads the model and, when it loads, runs one frame of it: a model that
// should have been refused shows its fault to the sanitizers.
KOVA_RESULT LoadAndRunAFrame(const std::vector<std::uint32_t>& words, bool run_a_frame = true) {
  std::uint32_t handle = 0;
  EXPECT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  const std::uint32_t* models[4] = {words.data()};
  std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
  const KOVA_RESULT result =
      KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes);
  if (result == KOVA_RESULT_OK && run_a_frame) {
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_OK);
    std::vector<std::vector<float>> tensors(8);
    const float* inputs[8] = {};
    for (std::uint32_t k = 0; k < info.input_count && k < 8; ++k) {
      const KOVA_TENSOR_SHAPE& shape = info.inputs[k];
      tensors[k].assign(std::size_t{shape.width} * shape.height * (std::size_t{shape.depth} + 1),
                        0.5f);
      inputs[k] = tensors[k].data();
    }
    EXPECT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
    std::uint32_t status = 1;
    while (status == 1) EXPECT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
  }
  KOVA_Destroy(handle);
  return result;
}

class CraftedHeaderTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CraftedHeaderTest, IsAModelLoadingError) {
  const Corruption& corruption = GetParam();
  const CompiledModel compiled(kFixtures / (std::string(corruption.fixture) + ".onnx"),
                               corruption.multi_unit);
  ASSERT_EQ(compiled.result(), 0);
  std::vector<std::uint32_t> words(compiled.words(), compiled.words() + compiled.size());
  // The model as compiled loads: the change alone makes the refusal.
  ASSERT_EQ(LoadAndRunAFrame(words), KOVA_RESULT_OK);

  const bool every_unit = corruption.unit == kEveryUnit;
  const std::uint32_t first = every_unit ? 0 : corruption.unit;
  const std::uint32_t end = every_unit ? CLUSTERS : corruption.unit + 1;
  for (std::uint32_t unit = first; unit < end; ++unit) {
    ddr::ModelHeader* model = nullptr;
    ddr::FuncHeader* header = FirstOfKind(words, unit, corruption.type, model);
    ASSERT_NE(header, nullptr);
    corruption.change(*header, *model);
  }
  words[0] = ModelCrc32(words.data(), words.size());
  EXPECT_EQ(LoadAndRunAFrame(words), KOVA_RESULT_MODEL_LOADING_ERROR);
}

// The last function's buffer and output copy moved to the end of the
// window: ending on its last byte is fine, a float further is not.
TEST(CraftedHeaderBoundaryTest, ExtentsMayEndOnTheWindowsLastByte) {
  const CompiledModel compiled(kFixtures / "abs.onnx", false);
  ASSERT_EQ(compiled.result(), 0);
  for (const std::uint64_t past : {0, 4}) {
    std::vector<std::uint32_t> words(compiled.words(), compiled.words() + compiled.size());
    ddr::ModelHeader* model = nullptr;
    ddr::FuncHeader& header = *FirstOfKind(words, 0, ddr::abs, model);
    const std::uint64_t buffer = header.last_address - header.substrate_address;
    const std::uint64_t output =
        std::uint64_t{header.height} * header.side_width * header.aligned_channels * 4;
    MoveBuffer(header, SDRAM_SIZE - output - buffer + past);
    header.last_address = header.substrate_address + buffer;
    model->output_tensors_info.tensor_info[0].address = header.last_address;
    words[0] = ModelCrc32(words.data(), words.size());
    EXPECT_EQ(LoadAndRunAFrame(words), past == 0 ? KOVA_RESULT_OK : KOVA_RESULT_MODEL_LOADING_ERROR)
        << past;
  }
}

// A stride wider than a convolution's kernel across but not down makes the
// cluster take XY tiles of more positions than the cores' windows bank
// holds: 64 windows two pixels apart of 160 floats each would run into the
// weight columns' bank. Every other field still describes a sound model.
TEST(CraftedHeaderBoundaryTest, ConvolutionTileOverflowingABankIsRefused) {
  const CompiledModel compiled(
      std::filesystem::path(KOVA_CONVOLUTION_TILE_FIXTURES) / "conv_1x3_column.onnx", false);
  ASSERT_EQ(compiled.result(), 0);
  std::vector<std::uint32_t> words(compiled.words(), compiled.words() + compiled.size());
  ASSERT_EQ(LoadAndRunAFrame(words), KOVA_RESULT_OK);
  ddr::ModelHeader* model = nullptr;
  As<ddr::ConvolutionHeader>(*FirstOfKind(words, 0, ddr::convolution, model)).stride_width = 2;
  words[0] = ModelCrc32(words.data(), words.size());
  EXPECT_EQ(LoadAndRunAFrame(words), KOVA_RESULT_MODEL_LOADING_ERROR);
}

// A model too large for one window reuses the buffers of dead tensors; a
// buffer laid over one that is still to be read is refused all the same.
TEST(CraftedHeaderBoundaryTest, ReusedBuffersAreOnlyThoseOfDeadTensors) {
  const CompiledModel compiled(kOverlayModel, false);
  ASSERT_EQ(compiled.result(), 0);
  std::vector<std::uint32_t> words(compiled.words(), compiled.words() + compiled.size());
  auto& model = *reinterpret_cast<ddr::ModelHeader*>(words.data());
  ASSERT_EQ(model.is_memory_overlay, 1u);
  // Loading alone: a frame would fill hundreds of megabytes.
  EXPECT_EQ(LoadAndRunAFrame(words, false), KOVA_RESULT_OK);

  const auto function = [&](std::uint32_t number) -> ddr::FuncHeader& {
    return *reinterpret_cast<ddr::FuncHeader*>(
        reinterpret_cast<std::uint8_t*>(&model) +
        (model.func_header_table[number].item_address - MODEL_HEADER_OFFSET));
  };
  MoveBuffer(function(3), function(2).substrate_address);  // over the operand it reads
  words[0] = ModelCrc32(words.data(), words.size());
  EXPECT_EQ(LoadAndRunAFrame(words, false), KOVA_RESULT_MODEL_LOADING_ERROR);
}

// Every byte of every function header set to a few values in turn: each
// model is refused, or it loads and runs a frame, which the sanitizers
// watch for any access outside the windows.
struct Sweep {
  const char* fixture;
  bool multi_unit;
};

std::ostream& operator<<(std::ostream& out, const Sweep& sweep) {
  return out << sweep.fixture << (sweep.multi_unit ? "_multi_unit" : "_single_unit");
}

class CraftedHeaderSweepTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(CraftedHeaderSweepTest, EveryChangedByteIsRefusedOrRunsInsideTheWindow) {
  const CompiledModel compiled(kFixtures / (std::string(GetParam().fixture) + ".onnx"),
                               GetParam().multi_unit);
  ASSERT_EQ(compiled.result(), 0);
  const std::vector<std::uint32_t> original(compiled.words(), compiled.words() + compiled.size());
  std::size_t refused = 0, ran = 0;
  // Of a multi-unit model, unit 0 (which holds the constants) and one of
  // the others.
  const std::vector<std::uint32_t> units =
      GetParam().multi_unit ? std::vector<std::uint32_t>{0, 3} : std::vector<std::uint32_t>{0};
  for (const std::uint32_t unit : units) {
    const std::size_t start = UnitStart(original, unit);
    const auto& model = *reinterpret_cast<const ddr::ModelHeader*>(
        reinterpret_cast<const std::uint8_t*>(original.data()) + start);
    const std::size_t first = start + model.func_header_table[0].item_address - MODEL_HEADER_OFFSET;
    for (std::size_t byte = first; byte < start + model.header_length; ++byte) {
      for (const std::uint8_t value : {0x00, 0x01, 0xff}) {
        std::vector<std::uint32_t> words = original;
        auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
        if (bytes[byte] == value) continue;
        bytes[byte] = value;
        words[0] = ModelCrc32(words.data(), words.size());
        SCOPED_TRACE(::testing::Message() << "byte " << byte << " := " << int{value});
        const KOVA_RESULT result = LoadAndRunAFrame(words);
        EXPECT_TRUE(result == KOVA_RESULT_OK || result == KOVA_RESULT_MODEL_LOADING_ERROR)
            << result;
        ++(result == KOVA_RESULT_OK ? ran : refused);
      }
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(ran, 0u);
}

const Sweep kSweeps[] = {{"conv_pads_strides_bias", false},
                         {"conv_pads_strides_bias", true},
                         {"small_network", false},
                         {"squeeze_excitation", false}};

INSTANTIATE_TEST_SUITE_P(Models, CraftedHeaderSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.fixture) +
                                  (info.param.multi_unit ? "_multi_unit" : "_single_unit");
                         });

INSTANTIATE_TEST_SUITE_P(Table, CraftedHeaderTest, ::testing::ValuesIn(kCorruptions),
                         [](const ::testing::TestParamInfo<Corruption>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kova::testing
