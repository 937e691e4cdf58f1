/*
 * Puts a freshly built launcher window into each scene state that the scene tests compare, and
 * prints every rectangle the scene places for that state. Each show function sets fields of the
 * window, its buttons, bars and patcher, then calls paint once while that state holds. The dialog
 * cases also keep a worker thread waiting in the patcher's question until the paint is done.
 * DescribeBoxes reads the window from inside paint and writes one line per rectangle in a fixed
 * order, so two runs can be compared as plain text.
 */
#include "tests/ui/scene_cases.h"

#include <cstdio>
#include <thread>

#include "patcher/patcher.h"
#include "ui/button.h"
#include "ui/news_button.h"
#include "ui/progress_bar.h"
#include "ui/renderer.h"
#include "ui/scene_boxes.h"

namespace vexmor::test {
namespace {

// The window as it was built, with nothing changed.
void Initial(LauncherWindow&, const std::function<void()>& paint) { paint(); }

void Progress(LauncherWindow& w, const std::function<void()>& paint) {
  // The status line is cleared so that only the two bar labels carry text in this scene.
  w.statusLine.clear();
  ProgressBar& upper = *w.fileProgress;
  ProgressBar& lower = *w.totalProgress;
  upper.visible = lower.visible = true;
  upper.SetLabel(L"Updating: Vexmor/data/textures.pak (12.34 MB/s)");
  // The upper bar gets 50 against whatever maximum it already has; only the lower bar's maximum is
  // set here.
  upper.value = 50;
  lower.SetLabel(L"File 3 of 120 (45 of 800 MB, 12 minutes remaining)");
  // One of three on the lower bar is the case where the marker position is truncated to a third of
  // the usable width.
  lower.value = 1;
  lower.maximum = 3;
  paint();
}

void LauncherUpdate(LauncherWindow& w, const std::function<void()>& paint) {
  w.statusLine.clear();
  w.launcherTitleShown = true;
  w.launcherTitle = L"Updating your launcher to version 1.54";
  ProgressBar& upper = *w.fileProgress;
  const ProgressBar& lower = *w.totalProgress;
  // The upper bar takes the lower bar's rectangle, so the launcher's own download is drawn where
  // the total bar normally sits. The lower bar is only read and stays hidden.
  upper.left = lower.left;
  upper.top = lower.top;
  upper.right = lower.right;
  upper.bottom = lower.bottom;
  upper.visible = true;
  upper.SetLabel(L"Downloading: Vexmor.exe (1.00 MB/s)");
  upper.value = 30;
  paint();
}

void MenuOpen(LauncherWindow& w, const std::function<void()>& paint) {
  w.menuOpen = true;
  w.aboutButton->hovered = true;
  paint();
}

void MenuRepairing(LauncherWindow& w, const std::function<void()>& paint) {
  w.menuOpen = true;
  // The repair request is set on the patcher, not on the window, and the menu is open so that it
  // shows.
  w.patcher->repairRequested = true;
  paint();
}

void News(LauncherWindow& w, const std::function<void()>& paint) {
  // Three entries of four lines each: badge, headline, detail and link. The second headline is
  // long enough to wrap.
  w.patcher->SetNewsText(
      L"NEW\nSeason of Embers begins\n12 March\nhttps://example.org/a\n"
      L"EVENT\nDouble experience weekend with a headline long enough to wrap\n14 March\n"
      L"https://example.org/b\n"
      L"PATCH\nBalance changes\n15 March\nhttps://example.org/c\n");
  // FillNewsList reads the text just given to the patcher, so it must run after SetNewsText.
  FillNewsList(w);
  // The hovered panel is the one with the wrapping headline.
  w.newsButtons[1]->hovered = true;
  paint();
}

void Ready(LauncherWindow& w, const std::function<void()>& paint) {
  w.statusLine = L"The game is up to date.";
  for (Button* button : {w.playButton.get(), w.playLiteButton.get(), w.websiteButton.get(),
                         w.forumButton.get()}) {
    button->disabled = false;
  }
  // Play is hovered and forum is pressed, so one scene shows the normal, hover and pressed images
  // side by side.
  w.playButton->hovered = true;
  w.forumButton->pressed = true;
  paint();
}

void CancelShown(LauncherWindow& w, const std::function<void()>& paint) {
  w.cancelShown = true;
  w.statusLine = L"Checking files...";
  paint();
}

// Poses the question as the engine does, composes the dialog while it waits, and answers it.
void Question(LauncherWindow& w, const std::function<void()>& paint, QuestionKind kind) {
  w.statusLine.clear();
  Patcher& patcher = *w.patcher;
  std::thread worker(
      [&] { patcher.AskUser(L"Some files could not be updated.\nTry again?", kind); });
  while (!patcher.questionPending.load(std::memory_order_acquire)) std::this_thread::yield();
  w.dialogShown = true;
  // QuestionKind::None is cast like any other kind, which gives the dialog_no_kind scene.
  w.dialogKind = std::int32_t(kind);
  paint();
  // The answer has to come before join: the worker is still waiting inside AskUser until it gets
  // one.
  patcher.AnswerQuestion(false);
  worker.join();
}

void FailedFiles(LauncherWindow& w, const std::function<void()>& paint) {
  Question(w, paint, QuestionKind::FailedFiles);
}
void CloseGame(LauncherWindow& w, const std::function<void()>& paint) {
  Question(w, paint, QuestionKind::CloseGame);
}
void UnknownQuestion(LauncherWindow& w, const std::function<void()>& paint) {
  Question(w, paint, QuestionKind::None);
}

// Used only at the 480-pixel minimum height, with the menu, one news entry and a hovered play
// button all showing together.
void EverythingAtOnce(LauncherWindow& w, const std::function<void()>& paint) {
  w.menuOpen = true;
  w.statusLine = L"The game is up to date.";
  w.patcher->SetNewsText(L"NEW\nSeason of Embers\n12 March\nhttps://example.org\n");
  FillNewsList(w);
  w.playButton->disabled = false;
  w.playButton->hovered = true;
  paint();
}

// Each name is also the file name of the saved scene and its boxes, and the name of the
// parameterised test. Progress appears twice, at 1080 and at 720.
const SceneCase kSceneCases[] = {
    {"initial", 1080, Initial},
    {"progress", 1080, Progress},
    {"launcher_update", 1080, LauncherUpdate},
    {"menu_open", 1080, MenuOpen},
    {"menu_repairing", 1080, MenuRepairing},
    {"news", 1080, News},
    {"ready", 1080, Ready},
    {"cancel_shown", 1080, CancelShown},
    {"dialog_failed_files", 1080, FailedFiles},
    {"dialog_close_game", 1080, CloseGame},
    {"dialog_no_kind", 1080, UnknownQuestion},
    {"progress_720", 720, Progress},
    {"minimum_size", 480, EverythingAtOnce},
};

void Line(std::string& out, const std::string& what, double x, double y, double width,
          double height) {
  char text[160];
  // %g drops trailing zeros, so 344 prints as "344" and 352.44 as "352.44". A line longer than 159
  // characters would be cut short by snprintf.
  std::snprintf(text, sizeof text, "%s %g %g %g %g\n", what.c_str(), x, y, width, height);
  out += text;
}

void Box(std::string& out, const std::string& what, const platform::RectF& box) {
  Line(out, what, box.x, box.y, box.width, box.height);
}

// Writes two lines: the button's rectangle, then the size of the image its current state selects,
// placed at the button's origin. A button without artwork gets 0 0.
void Widget(std::string& out, const std::string& what, const Button& button) {
  Line(out, what, button.x, button.y, button.width, button.height);
  const CachedImage& image = button.CurrentImage();
  Line(out, what + ".image", button.x, button.y, image ? image->Width() : 0,
       image ? image->Height() : 0);
}

}  // namespace

std::span<const SceneCase> SceneCases() { return kSceneCases; }

std::string DescribeBoxes(const LauncherWindow& w) {
  std::string out;
  Line(out, "back_buffer", 0, 0, w.renderer->backBuffer.Width(), w.renderer->backBuffer.Height());
  // Every pointer here is dereferenced in the loop below, so each of these buttons must exist on
  // the window.
  const std::pair<const char*, const Button*> buttons[] = {
      {"close", w.closeButton.get()},       {"menu", w.menuButton.get()},
      {"minimize", w.minimizeButton.get()}, {"website", w.websiteButton.get()},
      {"forum", w.forumButton.get()},       {"play", w.playButton.get()},
      {"cancel", w.cancelButton.get()},     {"play_lite", w.playLiteButton.get()},
      {"repair", w.repairButton.get()},     {"about", w.aboutButton.get()},
      {"retry", w.retryButton.get()},       {"continue", w.continueButton.get()},
      {"confirm", w.confirmButton.get()},   {"decline", w.declineButton.get()},
  };
  for (const auto& [name, button] : buttons) Widget(out, name, *button);
  // Walks all news panels, disabled ones included, not just the first newsCount.
  for (std::size_t i = 0; i < w.newsButtons.size(); ++i) {
    const NewsButton& news = *w.newsButtons[i];
    const std::string name = "news" + std::to_string(i);
    Widget(out, name, news);
    Box(out, name + ".headline", news.HeadlineBox());
    Box(out, name + ".detail", news.DetailBox());
  }
  for (const auto& [name, bar] : {std::pair{"file_progress", w.fileProgress.get()},
                                  std::pair{"total_progress", w.totalProgress.get()}}) {
    Line(out, name, bar->left, bar->top, bar->right - bar->left, bar->bottom - bar->top);
    // A marker line is written only when the bar is visible, has a marker position and has a
    // marker image. MarkerLeft gives none when value and maximum are both zero.
    const std::optional<std::int32_t> marker = bar->MarkerLeft();
    if (bar->visible && marker && bar->markerImage) {
      Line(out, std::string(name) + ".marker", *marker, bar->top, bar->markerImage->Width(),
           bar->markerImage->Height());
    }
  }
  Box(out, "status", StatusBox(w));
  Box(out, "launcher_title", LauncherTitleBox(w));
  Box(out, "launcher_title.text", LauncherTitleTextBox(w));
  Box(out, "menu.repair_caption", MenuCaptionBox(w, *w.repairButton));
  Box(out, "menu.about_caption", MenuCaptionBox(w, *w.aboutButton));
  // Outline points are written as zero-sized boxes.
  for (std::size_t i = 0; i < w.menuShape.size(); ++i) {
    Line(out, "menu.outline" + std::to_string(i), w.menuShape[i].x, w.menuShape[i].y, 0, 0);
  }
  // The dialog boxes are listed in every scene, even when no dialog is shown.
  Box(out, "question", QuestionTextBox(w));
  Box(out, "question.retry_caption", RetryCaptionBox(w));
  Box(out, "question.continue_caption", ContinueCaptionBox(w));
  Box(out, "question.confirm_caption", ConfirmCaptionBox(w));
  Box(out, "question.decline_caption", DeclineCaptionBox(w));
  return out;
}

}  // namespace vexmor::test
