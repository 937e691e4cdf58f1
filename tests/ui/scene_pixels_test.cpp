// Composes every scene case on this backend and compares its pixels with the same scene composed
// by the Linux backend (cairo and Pango), loosely: the boxes are the same on every backend
// (ui_scene_boxes_test), but text is laid out by each system's own engine, with its own glyph
// positions, line heights and side padding (GDI+ pads a line by a sixth of the font size), and
// images are resampled by each system's own filter. So a scene may differ where text is drawn;
// away from text it must not, except for a little resampling below 1080 pixels. The figures of
// each scene are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "tests/testlib/temp_dir.h"
#include "tests/ui/scene_cases.h"
#include "tests/ui/test_window.h"
#include "ui/button.h"
#include "ui/news_button.h"
#include "ui/progress_bar.h"
#include "ui/renderer.h"
#include "ui/scene.h"
#include "ui/scene_boxes.h"

namespace vexmor {
namespace {

using platform::Bitmap;

// A pixel differs when one of its channels differs by more than this (of 255): more than the
// rounding of premultiplied colours, which reaches 3.
constexpr int kChannelTolerance = 12;
// At most this share of a scene's pixels may differ: the text of the busiest scene (three news
// entries) makes 3.9 % differ.
constexpr double kMaxDifferingShare = 0.06;
// Away from text the scenes are the same at the design height of 1080 pixels, where every image is
// drawn at its stored size (measured: not one pixel differs). Below it the images are resampled by
// each system's own filter (measured: 0.8 % of those pixels at 720, 1.6 % at 480).
double MaxDifferingShareAwayFromText(int height) { return height == 1080 ? 0.001 : 0.03; }

int Channel(std::uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// Where the scene may lay out text, widened by half a line each way: every box a text of the
// scene is laid out in, the news panels (their badges span them) and the title's corner.
std::vector<platform::RectF> TextAreas(const LauncherWindow& w) {
  std::vector<platform::RectF> areas = {
      StatusBox(w),          LauncherTitleTextBox(w),
      QuestionTextBox(w),    RetryCaptionBox(w),
      ContinueCaptionBox(w), ConfirmCaptionBox(w),
      DeclineCaptionBox(w),  MenuCaptionBox(w, *w.repairButton),
      MenuCaptionBox(w, *w.aboutButton),
      {0, 0, float(w.width) / 4, float(w.headerHeight)},
  };
  for (const auto& news : w.newsButtons) {
    areas.push_back({float(news->x), float(news->y), float(news->width), float(news->height)});
  }
  for (const ProgressBar* bar : {w.fileProgress.get(), w.totalProgress.get()}) {
    areas.push_back({float(bar->left), float(bar->top), float(bar->right - bar->left),
                     float(bar->bottom - bar->top)});
  }
  const float margin = float(w.fontPixels) / 2;
  for (platform::RectF& area : areas) {
    area = {area.x - margin, area.y - margin, area.width + 2 * margin, area.height + 2 * margin};
  }
  return areas;
}

bool Inside(const std::vector<platform::RectF>& areas, int x, int y) {
  return std::any_of(areas.begin(), areas.end(), [&](const platform::RectF& a) {
    return x >= a.x && y >= a.y && x < a.x + a.width && y < a.y + a.height;
  });
}

class ScenePixels : public ::testing::TestWithParam<test::SceneCase> {};

TEST_P(ScenePixels, ResembleTheLinuxRender) {
  const test::SceneCase& scene = GetParam();
  const std::filesystem::path linuxScene =
      std::filesystem::path(VEXMOR_LINUX_SCENE_DIR) / (std::string(scene.name) + ".png");
  const std::string bytes = test::ReadFile(linuxScene);
  const auto reference =
      Bitmap::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(reference) << "no Linux render at " << linuxScene;

  auto window = test::MakeTestWindow(scene.height);
  scene.show(*window, [&] { PaintScene(*window); });
  const Bitmap& composed = window->renderer->backBuffer;
  ASSERT_EQ(composed.Width(), reference->Width());
  ASSERT_EQ(composed.Height(), reference->Height());

  long long differing = 0;
  long long differingOutside = 0;
  long long outside = 0;
  const std::vector<platform::RectF> textAreas = TextAreas(*window);
  for (int y = 0; y < composed.Height(); ++y) {
    for (int x = 0; x < composed.Width(); ++x) {
      const std::uint32_t a = composed.PixelAt(x, y);
      const std::uint32_t b = reference->PixelAt(x, y);
      int largest = 0;
      for (int shift : {0, 8, 16, 24}) {
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
      }
      const bool differs = largest > kChannelTolerance;
      differing += differs;
      if (!Inside(textAreas, x, y)) {
        ++outside;
        differingOutside += differs;
      }
    }
  }
  const double share = double(differing) / (double(composed.Width()) * composed.Height());
  const double shareOutside = double(differingOutside) / double(outside);
  std::printf("%s: %.3f %% of all pixels differ, %.3f %% of those away from text\n", scene.name,
              100 * share, 100 * shareOutside);
  EXPECT_LE(share, kMaxDifferingShare);
  EXPECT_LE(shareOutside, MaxDifferingShareAwayFromText(scene.height));
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScenePixels,
                         ::testing::ValuesIn(test::SceneCases().begin(), test::SceneCases().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexmor
