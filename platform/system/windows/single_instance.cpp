#include "platform/system/single_instance.h"

#include <windows.h>

#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

// The named mutex; it marks a running launcher by its mere existence and is never owned. Every
// instance keeps its handle for its lifetime, so the mutex lasts while any launcher runs.
struct SingleInstance::Marker {
  UniqueHandle mutex;
};

SingleInstance::SingleInstance(std::string_view name) : marker_(std::make_unique<Marker>()) {
  const std::wstring wideName = Utf8ToWide(name);
  // Created or opened in one step, so two launchers started at once cannot both see none. A
  // failure (no handle) leaves the process without a marker: it runs as the first instance rather
  // than refusing to start.
  marker_->mutex = UniqueHandle(CreateMutexW(nullptr, FALSE, wideName.c_str()));
  if (!marker_->mutex || GetLastError() != ERROR_ALREADY_EXISTS) {
    status_ = InstanceStatus::First;
    return;
  }
  // The running launcher's window has the same name as its class.
  const HWND window = FindWindowW(wideName.c_str(), nullptr);
  if (window == nullptr) {
    status_ = InstanceStatus::OtherNotAnswering;
    return;
  }
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  status_ = InstanceStatus::OtherRaised;
}

SingleInstance::~SingleInstance() = default;

// A later instance raises this one's window itself, by its class: nothing to answer here. An
// instance beside another holds the mutex open as well, so later starts keep finding a window.
void SingleInstance::ServeRestoreRequests(std::function<void()>) {}

}  // namespace vexmor::platform
