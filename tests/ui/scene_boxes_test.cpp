// Composes every scene case and compares the rectangles it places with the committed table
// scene_boxes.txt, which every drawing backend must match exactly. Each scene is also written as
// <case>.png under the build tree, for the comparison of pixels between backends and to be looked
// at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/ui/scene_cases.h"
#include "tests/ui/test_window.h"
#include "ui/renderer.h"
#include "ui/scene.h"

namespace vexmor {
namespace {

const std::filesystem::path kSceneDir = VEXMOR_SCENE_DIR;

// The committed table: "[case]" lines, each followed by the boxes of that case.
std::map<std::string, std::string> ExpectedBoxes() {
  std::ifstream file(VEXMOR_SCENE_BOXES_FILE);
  std::map<std::string, std::string> table;
  std::string line;
  std::string* current = nullptr;
  while (std::getline(file, line)) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      current = &table[line.substr(1, line.size() - 2)];
    } else if (current && !line.empty()) {
      *current += line + "\n";
    }
  }
  return table;
}

class SceneBoxes : public ::testing::TestWithParam<test::SceneCase> {};

TEST_P(SceneBoxes, MatchTheTableOfEveryBackend) {
  const test::SceneCase& scene = GetParam();
  auto window = test::MakeTestWindow(scene.height);
  std::string boxes;
  bool saved = false;
  scene.show(*window, [&] {
    PaintScene(*window);
    boxes = test::DescribeBoxes(*window);
    std::filesystem::create_directories(kSceneDir);
    saved = window->renderer->backBuffer.SavePng(kSceneDir / (std::string(scene.name) + ".png"));
  });
  EXPECT_TRUE(saved);

  // This run's boxes are kept beside the scenes: after a deliberate change of the layout they
  // become the new table.
  std::ofstream(kSceneDir / (std::string(scene.name) + ".boxes.txt"))
      << "[" << scene.name << "]\n" << boxes << "\n";
  const auto expected = ExpectedBoxes();
  const auto entry = expected.find(scene.name);
  ASSERT_NE(entry, expected.end()) << "no boxes for " << scene.name << " in "
                                   << VEXMOR_SCENE_BOXES_FILE;
  EXPECT_EQ(boxes, entry->second) << "this run's boxes: "
                                  << (kSceneDir / (std::string(scene.name) + ".boxes.txt"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneBoxes, ::testing::ValuesIn(test::SceneCases().begin(), test::SceneCases().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexmor
