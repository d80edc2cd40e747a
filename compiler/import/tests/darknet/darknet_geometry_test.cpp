// The records of Debian's darknet configurations against the layer table
// libdarknet builds from the same files.
#include <gtest/gtest.h>

#include <string>

#include "darknet_records.h"
#include "darknet_reference.h"

namespace kova::testing {
namespace {

// Takes a package configuration name; each instance loads that file with reference weights and
// holds its records to libdarknet's layer table.
class PackageGeometry : public ::testing::TestWithParam<const char*> {};

// Record r is paired with the layer that RecordLayers lists at position r. Seed 7 fixes the random
// weight values, and libdarknet writes them for the same configuration text.
TEST_P(PackageGeometry, KeptRecordsHaveLibDarkNetsSizes) {
  const std::string cfg = ReadTextFile(PackageCfg(GetParam()));
  const DarkNetReference reference(cfg, 7);
  const darknet_load load = LoadDarkNet(cfg, reference.weights());
  // A failed load stops this instance and prints the reader's refusal text.
  ASSERT_EQ(load.result, READER_OK) << load.message;
  EXPECT_EQ(load.info.input_count, 1);
  EXPECT_EQ(load.info.inputs[0].width, reference.width());
  EXPECT_EQ(load.info.inputs[0].height, reference.height());
  EXPECT_EQ(load.info.inputs[0].channels, reference.channels());

  const std::vector<darknet_layer>& layers = reference.layers();
  const std::vector<std::size_t> record_layers = RecordLayers(layers);
  // If the counts differ, every later index pairing is wrong, so a mismatch ends the test here
  // instead of producing one failure per record.
  ASSERT_EQ(record_layers.size(), load.records.size());
  for (std::size_t r = 0; r < record_layers.size(); ++r) {
    const darknet_layer& layer = layers[record_layers[r]];
    const onnx_node& record = load.records[r];
    SCOPED_TRACE("layer " + std::to_string(record_layers[r]) + " " + layer.kind);
    EXPECT_EQ(record.output_width, layer.out_w);
    EXPECT_EQ(record.output_height, layer.out_h);
    EXPECT_EQ(record.output_channels, layer.out_c);
    // A kept route joins two or more layers, because RecordLayers drops one-layer routes. It
    // becomes a CONCAT whose input has the first routed layer's width and height and the sum of
    // all routed channels. For example, layers of 128 and 256 channels give 384.
    if (layer.kind == "route") {
      ASSERT_EQ(record.type, CONCAT);
      const darknet_layer& first = layers[static_cast<std::size_t>(layer.routed[0])];
      std::int32_t channels = 0;
      for (std::int32_t routed : layer.routed)
        channels += layers[static_cast<std::size_t>(routed)].out_c;
      EXPECT_EQ(record.input_width, first.out_w);
      EXPECT_EQ(record.input_height, first.out_h);
      EXPECT_EQ(record.input_channels, channels);
    } else {
      // Every other kept layer reads exactly the input size libdarknet gave that layer.
      EXPECT_EQ(record.input_width, layer.w);
      EXPECT_EQ(record.input_height, layer.h);
      EXPECT_EQ(record.input_channels, layer.c);
    }
  }
}

// The name generator replaces '-' with '_' because gtest names may not contain '-'. For example,
// "yolov3-tiny" becomes "yolov3_tiny".
INSTANTIATE_TEST_SUITE_P(DebianCfgs, PackageGeometry,
                         ::testing::Values("yolov2-tiny", "yolov2-tiny-voc", "yolov2", "yolov2-voc",
                                           "yolo9000", "yolov3-tiny", "yolov3", "yolov3-voc",
                                           "jnet-conv", "vgg-conv", "go"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// The expected kinds add up to the record count: 13 convolutions + 6 maxpools + 1 upsample + 1
// concat = 21.
TEST(PackageRecords, Yolov3TinyEndsInTwoOutputsAndMarksTheNetwork) {
  const std::string cfg = ReadTextFile(PackageCfg("yolov3-tiny"));
  const DarkNetReference reference(cfg, 7);
  const darknet_load load = LoadDarkNet(cfg, reference.weights());
  ASSERT_EQ(load.result, READER_OK) << load.message;
  ASSERT_EQ(load.records.size(), 21u);
  int convolutions = 0, maxpools = 0, upsamples = 0, concats = 0, outputs = 0;
  for (const onnx_node& record : load.records) {
    // Each comparison adds 1 when it holds, so each counter tallies one kind.
    convolutions += record.type == CONV;
    maxpools += record.type == MAXPOOL;
    upsamples += record.type == UPSAMPLE;
    concats += record.type == CONCAT;
    outputs += record.is_output;
  }
  EXPECT_EQ(convolutions, 13);
  EXPECT_EQ(maxpools, 6);
  EXPECT_EQ(upsamples, 1);
  EXPECT_EQ(concats, 1);
  // The two convolutions before the [yolo] sections (13 x 13 and 26 x 26,
  // 255 channels) and no one else.
  EXPECT_EQ(outputs, 2);
  // Each output record must be a 255-channel convolution that feeds no other record
  // (outputs_number 0) and is flagged as a graph output.
  for (const onnx_node& record : load.records) {
    if (record.is_output == 0) continue;
    EXPECT_EQ(record.type, CONV);
    EXPECT_EQ(record.output_channels, 255);
    EXPECT_EQ(record.outputs_number, 0);
    EXPECT_EQ(record.is_graph_output, 1);
  }
  // The last record is the 26 x 26 output. It carries values that describe the whole network: its
  // nnet_type, the label count and the number of boxes.
  const onnx_node& last = load.records.back();
  EXPECT_EQ(last.nnet_type, 2);
  EXPECT_EQ(last.label_dim, 80);
  EXPECT_EQ(last.number_of_boxes, 6);
  EXPECT_EQ(last.output_width, 26);
  // The concat joins the upsampled 13 x 13 branch with the 26 x 26 layer 8.
  const onnx_node& concat = load.records[18];
  ASSERT_EQ(concat.type, CONCAT);
  ASSERT_EQ(concat.sources_number, 2);
  EXPECT_EQ(load.records[static_cast<std::size_t>(concat.sources[0])].type, UPSAMPLE);
  EXPECT_EQ(concat.sources[1], 8);
  // 128 channels from the upsampled branch plus 256 from record 8 give 384.
  EXPECT_EQ(concat.input_channels, 128 + 256);
}

// yolov2-voc ends in a [region] section, which gives nnet_type 1 (the yolov3-tiny test above gives
// 2), 20 labels and 5 boxes. Its one reorg turns 26 x 26 x 64 into 13 x 13 x 256: stride 2 moves
// each 2 x 2 block into channels, and 64 * 4 = 256.
TEST(PackageRecords, Yolov2VocMarksARegionNetworkAndReorganises) {
  const std::string cfg = ReadTextFile(PackageCfg("yolov2-voc"));
  const DarkNetReference reference(cfg, 7);
  const darknet_load load = LoadDarkNet(cfg, reference.weights());
  ASSERT_EQ(load.result, READER_OK) << load.message;
  const onnx_node& last = load.records.back();
  EXPECT_EQ(last.nnet_type, 1);
  EXPECT_EQ(last.label_dim, 20);
  EXPECT_EQ(last.number_of_boxes, 5);
  EXPECT_EQ(last.is_output, 1);
  int reorgs = 0;
  for (const onnx_node& record : load.records) {
    if (record.type != REORG) continue;
    ++reorgs;
    EXPECT_EQ(record.input_width, 26);
    EXPECT_EQ(record.input_height, 26);
    EXPECT_EQ(record.input_channels, 64);
    EXPECT_EQ(record.output_width, 13);
    EXPECT_EQ(record.output_height, 13);
    EXPECT_EQ(record.output_channels, 256);
  }
  EXPECT_EQ(reorgs, 1);
}

}  // namespace
}  // namespace kova::testing
