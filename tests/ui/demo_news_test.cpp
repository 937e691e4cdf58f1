// The demo's own news, as the window draws it: its badges, in the title font, must end left of the
// headline's part of the panel, so that no badge touches its headline.
#include <gtest/gtest.h>

#include <filesystem>

#include "patcher/patcher.h"
#include "platform/canvas/canvas.h"
#include "support/paths/text.h"
#include "tests/testlib/temp_dir.h"
#include "tests/ui/test_window.h"
#include "ui/news_button.h"
#include "ui/renderer.h"

namespace vexmor {
namespace {

// What a badge keeps free before the headline, as a share of the panel's width.
constexpr double kBadgeMargin = 0.03;

// The rightmost column a text drew into on a transparent bitmap, or -1.
int RightmostInk(const platform::Bitmap& bitmap) {
  for (int x = bitmap.Width() - 1; x >= 0; --x) {
    for (int y = 0; y < bitmap.Height(); ++y) {
      if ((bitmap.PixelAt(x, y) >> 24) != 0) return x;
    }
  }
  return -1;
}

TEST(DemoNews, EveryBadgeEndsLeftOfItsHeadlineWithAMarginAtEveryWindowSize) {
  const std::string news = test::ReadFile(std::filesystem::path(VEXMOR_SOURCE_DIR) / "demo/news.txt");
  ASSERT_FALSE(news.empty());
  for (const int height : {480, 720, 1080, 1440, 2160}) {
    const auto window = test::MakeTestWindow(height);
    window->patcher->SetNewsText(AnsiToWide(news));
    FillNewsList(*window);
    ASSERT_EQ(window->newsCount, 3);
    for (int i = 0; i < window->newsCount; ++i) {
      const NewsButton& panel = *window->newsButtons[i];
      // The badge alone, drawn as the panel draws it, on a bitmap of the panel's size.
      platform::Bitmap badge = platform::Bitmap::Create(panel.width, panel.height);
      {
        platform::Canvas canvas(badge);
        canvas.DrawText(WideToUtf8(panel.badgeText), window->renderer->titleFont, window->renderer->lightBrush,
                        {0.0f, 0.0f, float(panel.width), float(panel.height)}, panel.badgeFormat);
      }
      const float split = panel.HeadlineBox().x - float(panel.x);
      EXPECT_LT(RightmostInk(badge), split - kBadgeMargin * panel.width)
          << WideToUtf8(panel.badgeText) << " at a height of " << height << ": the split is at " << split;
    }
  }
}

}  // namespace
}  // namespace vexmor
