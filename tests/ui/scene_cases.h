#pragma once

#include <functional>
#include <span>
#include <string>

#include "ui/launcher_window.h"

namespace vexmor::test {

// A state of the user interface, composed the same way on every drawing backend so their scenes
// can be compared: `show` puts a freshly built window of `height` pixels into the state and calls
// `paint` while the state holds.
struct SceneCase {
  const char* name;
  int height;
  void (*show)(LauncherWindow& window, const std::function<void()>& paint);
};

std::span<const SceneCase> SceneCases();

// Every rectangle the scene places for the window's current state, one per line as
// "<what> <x> <y> <width> <height>": the buttons and the images they show, the progress bars, the
// boxes the texts are laid out in, the menu outline and the back buffer.
std::string DescribeBoxes(const LauncherWindow& window);

}  // namespace vexmor::test
