// DarkNet configurations written for one rule each: sizes, links, remarks
// and line ends, the weights header and length, and the sections whose
// keys would make DarkNet compute something the records cannot say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../refusal_text.h"
#include "darknet_records.h"
#include "darknet_reference.h"

namespace kova::testing {
namespace {

// These are refusal texts that IsRefusal matches load messages against. kParsing is the general
// text for a configuration the reader turns down.
constexpr char kParsing[] = "ERROR: While Parsing the DarkNet CFG File.";
constexpr char kShortWeights[] =
    "ERROR: Failed to Read the DarkNet Weights File.Unable To Load DarkNet Weights.";

// Builds a [net] section with the given input size; each test appends its layer sections after it.
std::string Net(int width, int height, int channels) {
  return "[net]\nwidth=" + std::to_string(width) + "\nheight=" + std::to_string(height) +
         "\nchannels=" + std::to_string(channels) + "\n";
}

// Loads `cfg` with weights libdarknet's own reading of it needs.
darknet_load LoadWithWeights(const std::string& cfg) {
  // libdarknet parses the same text, so the weights follow its layer table; seed 3 fixes their
  // values.
  const DarkNetReference reference(cfg, 3);
  return LoadDarkNet(cfg, reference.weights());
}

// Input width 416 with a size-3, stride-1 kernel. pad=1 pads 3/2 = 1 on each side and keeps 416,
// while pad=0 gives 416 - 3 + 1 = 414. padding=1 also gives 416, and the pad flag still pads when
// padding=0. A leaky activation maps to alpha 0.1.
TEST(DarkNetReader, ConvolutionPadsBySizeOverTwoOnlyWithThePadFlag) {
  struct Case {
    const char* keys;
    int width;
  } cases[] = {{"pad=1", 416}, {"pad=0", 414}, {"padding=1", 416}, {"pad=1\npadding=0", 416}};
  for (const Case& c : cases) {
    const darknet_load load = LoadWithWeights(
        Net(416, 4, 3) + "[convolutional]\nfilters=2\nsize=3\nstride=1\nactivation=leaky\n" +
        c.keys + "\n");
    ASSERT_EQ(load.result, READER_OK) << c.keys << ": " << load.message;
    EXPECT_EQ(load.records[0].output_width, c.width) << c.keys;
    EXPECT_FLOAT_EQ(load.records[0].activation_alpha, 0.1f);
  }
}

TEST(DarkNetReader, MaxpoolWindowsStartWhereDarkNetsDo) {
  // DarkNet pads size - 1 by default, half of it (rounded down) before the
  // input: none for size 2, so the odd column is padded after the input.
  struct Case {
    // Worked case: input 13, stride 2, size 2 pads 1 in total, 0 before and 1 after. The output is
    // (13 + 1 - 2) / 2 + 1 = 7. Input 26 gives 25 / 2 + 1 = 13, and stride 1 gives (13 + 1 - 2) +
    // 1 = 13.
    int input, stride, output, pad_left, pad_end;
  } cases[] = {{13, 2, 7, 0, 1}, {26, 2, 13, 0, 1}, {13, 1, 13, 0, 1}};
  for (const Case& c : cases) {
    const darknet_load load = LoadWithWeights(
        Net(c.input, c.input, 1) + "[maxpool]\nsize=2\nstride=" + std::to_string(c.stride) + "\n");
    ASSERT_EQ(load.result, READER_OK) << load.message;
    const onnx_node& pool = load.records[0];
    EXPECT_EQ(pool.output_width, c.output) << c.input << "/" << c.stride;
    EXPECT_EQ(pool.output_height, c.output);
    EXPECT_EQ(pool.pad_left, c.pad_left);
    EXPECT_EQ(pool.pad_top, c.pad_left);
    EXPECT_EQ(pool.pad_end, c.pad_end);
  }
}

// Layers: 0 conv, 1 maxpool, 2 conv, 3 route, 4 conv. The route at 3 with -3 points at layer 0 and
// makes no record. The last convolution therefore reads record 0 directly, at width 8 rather than
// the maxpool's 4.
TEST(DarkNetReader, RouteOfOneLayerLeavesNoRecordAndRenamesTheInput) {
  const std::string conv = "[convolutional]\nfilters=4\nsize=1\nstride=1\nactivation=linear\n";
  const darknet_load load = LoadWithWeights(Net(8, 8, 3) + conv + "[maxpool]\nsize=2\nstride=2\n" +
                                            conv + "[route]\nlayers=-3\n" + conv);
  ASSERT_EQ(load.result, READER_OK) << load.message;
  ASSERT_EQ(load.records.size(), 4u);
  const onnx_node& last = load.records[3];
  ASSERT_EQ(last.sources_number, 1);
  EXPECT_EQ(last.sources[0], 0);
  EXPECT_EQ(last.input_width, 8);
  // Layer 0 feeds the maxpool and, through the route, the last layer;
  // layer 2 feeds nothing and so is an output.
  EXPECT_EQ(load.records[0].outputs_number, 2);
  EXPECT_EQ(load.records[2].outputs_number, 0);
  EXPECT_EQ(load.records[2].is_output, 1);
  // Record 0 reads the network input, which appears as source -1.
  EXPECT_EQ(load.records[0].sources[0], -1);
}

// The same layer is written with remarks, CRLF line ends, spaces around '=', a commented-out
// section and a capitalised key. Both loads take weights built from the plain text, so they must
// yield the same record.
TEST(DarkNetReader, RemarksSpacesAndLineEndsDoNotChangeTheRecords) {
  const std::string plain =
      Net(8, 8, 3) + "[convolutional]\nfilters=32\nsize=3\nstride=1\npad=1\nactivation=leaky\n";
  const std::string written =
      "# a network\n[net]\r\nwidth = 8\r\nheight=8 # rows\r\nchannels=3\r\n\r\n#[maxpool]\r\n"
      "[convolutional]\r\nFilters=32 # remark\r\nsize=3\r\nstride=1\r\npad=1\r\nactivation=leaky\r\n";
  const darknet_load expected = LoadWithWeights(plain);
  const darknet_load load = LoadDarkNet(written, DarkNetReference(plain, 3).weights());
  ASSERT_EQ(load.result, READER_OK) << load.message;
  ASSERT_EQ(load.records.size(), 1u);
  EXPECT_EQ(load.records[0].output_channels, 32);
  EXPECT_EQ(load.records[0].output_width, expected.records[0].output_width);
  EXPECT_EQ(load.records[0].activation, expected.records[0].activation);
  // 32 filters x 3 x 3 kernel x 3 input channels = 864 weights.
  EXPECT_EQ(load.records[0].weights_number, 32 * 3 * 3 * 3);
}

TEST(DarkNetReader, WeightsHeaderCountsImagesInFourOrEightBytesAndTheLengthMustHold) {
  const std::string cfg =
      Net(4, 4, 2) +
      "[convolutional]\nbatch_normalize=1\nfilters=3\nsize=3\nstride=1\npad=1\n"
      "activation=relu\n[convolutional]\nfilters=2\nsize=1\nstride=1\nactivation=linear\n";
  // Each header width is tried: 20 bytes when the image count takes 8 bytes, 16 when it takes 4.
  for (const bool wide : {true, false}) {
    std::vector<char> weights = DarkNetReference(cfg, 5, wide).weights();
    // The first, batch-normalised convolution takes 4 values per filter (4 x 3 = 12) plus 3 x 2 x
    // 9 = 54 weights. The second takes 2 biases plus 2 x 3 = 6 weights, for 74 floats in all.
    const std::size_t floats = 4 * 3 + 3 * 2 * 9 + 2 + 2 * 3;
    ASSERT_EQ(weights.size(), (wide ? 20u : 16u) + 4 * floats);
    const darknet_load load = LoadDarkNet(cfg, weights);
    ASSERT_EQ(load.result, READER_OK) << load.message;
    EXPECT_EQ(load.records[0].bn_number, 3);
    // With batch_normalize set, the reader records 3 normalisation entries and no separate bias.
    EXPECT_EQ(load.records[0].bias_present, 0);
    EXPECT_EQ(load.records[0].weights_number, 54);
    EXPECT_EQ(load.records[1].bias_number, 2);
    EXPECT_EQ(load.records[1].weights_number, 6);

    weights.resize(weights.size() - 4);
    const darknet_load short_load = LoadDarkNet(cfg, weights);
    EXPECT_EQ(short_load.result, READER_MODEL_ERROR);
    // The second convolution's 2 biases and 6 filter values are one float
    // short.
    EXPECT_EQ(short_load.message,
              std::string(kShortWeights) +
                  " (section [convolutional] at line 12: the weights file runs out at this "
                  "section: its weights take 8 floats, and the file holds 7 more)");
  }
}

// Each configuration below must fail with READER_MODEL_ERROR and a message that IsRefusal matches
// against the listed text.
TEST(DarkNetReader, RefusesWhatDarkNetWouldComputeOtherwise) {
  const std::string net = Net(8, 8, 3);
  const std::string conv =
      "[convolutional]\nfilters=4\nsize=3\nstride=1\npad=1\nactivation=leaky\n";
  const std::string yolo = "[yolo]\nclasses=1\nnum=1\nmask=0\n";
  std::string many_routes = net + conv;
  // Layer 0 is routed 33 times, for the "33 readers of one layer" case.
  for (int i = 0; i < 33; ++i) many_routes += "[route]\nlayers=0\n";
  // Most cases end in kParsing. A key line outside any known section gives the unsupported-layer
  // text instead. A kernel of 65536 x 65536 over one channel is 2^32 weights, so that case ends in
  // the short-weights text.
  struct Case {
    const char* name;
    std::string cfg;
    std::string message;
  } cases[] = {
      {"no integer", net + "[convolutional]\nfilters=abc\n", kParsing},
      {"beyond int", net + "[convolutional]\nfilters=99999999999\n", kParsing},
      {"no activation (logistic)", net + "[convolutional]\nfilters=4\nsize=3\nstride=1\npad=1\n",
       kParsing},
      {"mish", net + "[convolutional]\nfilters=4\nsize=3\nstride=1\nactivation=mish\n", kParsing},
      {"relu6", net + "[convolutional]\nfilters=4\nsize=3\nstride=1\nactivation=relu6\n", kParsing},
      {"hard mish", net + "[convolutional]\nfilters=4\nsize=3\nstride=1\nactivation=hard_mish\n",
       kParsing},
      {"groups", net + "[convolutional]\nfilters=3\nsize=3\ngroups=3\nstride=1\nactivation=leaky\n",
       kParsing},
      {"padding beyond size/2",
       net + "[convolutional]\nfilters=4\nsize=3\nstride=1\npadding=2\nactivation=leaky\n",
       kParsing},
      {"conv stride 0", net + "[convolutional]\nfilters=4\nsize=3\nstride=0\nactivation=leaky\n",
       std::string("ERROR: Stride=0 In Convolution Block.") + kParsing},
      {"maxpool stride 0", net + "[maxpool]\nsize=2\nstride=0\n",
       std::string("ERROR: Stride=0 In Maxpooling Block.") + kParsing},
      {"kernel beyond the input",
       net + "[convolutional]\nfilters=4\nsize=9\nstride=1\nactivation=leaky\n", kParsing},
      // Kernels, strides and pads stay within the ONNX reader's bound, so
      // that the back ends' window arithmetic over them cannot overflow.
      {"maxpool size near 2^31", net + "[maxpool]\nsize=2147483647\nstride=2147483647\n", kParsing},
      {"maxpool size beyond 65536", net + "[maxpool]\nsize=65537\nstride=1\n", kParsing},
      {"maxpool stride beyond 65536", net + "[maxpool]\nsize=2\nstride=65537\n", kParsing},
      {"maxpool padding beyond 65536", net + "[maxpool]\nsize=2\nstride=1\npadding=65537\n",
       kParsing},
      {"maxpool size most negative", net + "[maxpool]\nsize=-2147483648\nstride=1\n", kParsing},
      {"conv stride beyond 65536",
       net + "[convolutional]\nfilters=4\nsize=1\nstride=65537\nactivation=leaky\n", kParsing},
      {"three routed layers", net + conv + conv + conv + "[route]\nlayers=-1,-2,-3\n" + conv,
       kParsing},
      {"route before the first layer", net + conv + "[route]\nlayers=-2\n" + conv, kParsing},
      {"route to itself", net + conv + "[route]\nlayers=1\n" + conv, kParsing},
      {"route to a later layer", net + conv + "[route]\nlayers=2\n" + conv + conv, kParsing},
      {"route to a dropped section", net + conv + yolo + "[route]\nlayers=-1\n" + conv, kParsing},
      {"route without layers", net + conv + "[route]\n" + conv, kParsing},
      {"route of unequal sizes",
       net + conv + "[maxpool]\nsize=2\nstride=2\n[route]\nlayers=-1,-2\n", kParsing},
      {"33 readers of one layer", many_routes + conv, kParsing},
      {"shortcut without from", net + conv + conv + "[shortcut]\nactivation=linear\n", kParsing},
      {"shortcut activation", net + conv + conv + "[shortcut]\nfrom=-2\nactivation=leaky\n",
       kParsing},
      {"shortcut of other sizes", net + conv + "[maxpool]\nsize=2\nstride=2\n[shortcut]\nfrom=-2\n",
       kParsing},
      {"upsample without stride", net + conv + "[upsample]\n", kParsing},
      {"shortcut alpha", net + conv + conv + "[shortcut]\nfrom=-2\nalpha=0.5\nactivation=linear\n",
       kParsing},
      {"shortcut beta", net + conv + conv + "[shortcut]\nfrom=-2\nbeta=2\nactivation=linear\n",
       kParsing},
      {"upsample scale", net + conv + "[upsample]\nstride=2\nscale=0.5\n", kParsing},
      {"unknown section inside", net + conv + "[avgpool]\n" + conv, kParsing},
      {"key line of an unknown section", net + conv + "[softmax]\ngroups=1\n",
       "Unsupported Layer Found In DarkNet."},
      {"key line before any section", "width=8\n" + net + conv,
       "Unsupported Layer Found In DarkNet."},
      {"layer before the net section", conv + net, kParsing},
      {"no net section size", "[net]\n" + conv, kParsing},
      {"reorg flatten", net + conv + "[reorg]\nstride=2\nflatten=1\n", kParsing},
      // 65536 x 65536 x 1 x 1 weights: beyond 32 bits, never allocated.
      {"weight count beyond 32 bits",
       Net(1, 1, 1) + "[convolutional]\nfilters=1\nsize=65536\nstride=1\npad=1\n"
                      "activation=linear\n",
       kShortWeights},
  };
  // One 4096-byte weights buffer serves every case.
  const std::vector<char> weights(4096, 0);
  for (const Case& c : cases) {
    const darknet_load load = LoadDarkNet(c.cfg, weights);
    EXPECT_EQ(load.result, READER_MODEL_ERROR) << c.name;
    EXPECT_TRUE(IsRefusal(load.message, c.message)) << c.name;
  }
}

// A closing [softmax] makes no record. The convolution before it is the output, nnet_type stays 0,
// and label_dim equals its 4 filters.
TEST(DarkNetReader, AnUnknownLastSectionIsLeftOut) {
  const std::string cfg =
      Net(8, 8, 3) + "[convolutional]\nfilters=4\nsize=1\nstride=1\nactivation=relu\n[softmax]\n";
  const darknet_load load = LoadWithWeights(cfg);
  ASSERT_EQ(load.result, READER_OK) << load.message;
  ASSERT_EQ(load.records.size(), 1u);
  EXPECT_EQ(load.records[0].is_output, 1);
  EXPECT_EQ(load.records[0].nnet_type, 0);
  // No detection section: the labels are the last layer's channels.
  EXPECT_EQ(load.records[0].label_dim, 4);
}

}  // namespace
}  // namespace kova::testing
