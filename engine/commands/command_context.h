// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {

// What the file commands read from the main window and do to it, and
// nothing more.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual std::string DirListPath() = 0;     // folder shown in DirList
  virtual std::string FileName() = 0;        // selected file; empty if none
  virtual std::int16_t FileListCount() = 0;  // listed files
  // txtFind.Text as UTF-8. The view stays valid, and FindTextGeneration
  // unchanged, until the text changes, so a caller that reads it per line
  // can keep work prepared from it.
  virtual std::string_view FindText() = 0;
  virtual std::uint64_t FindTextGeneration() = 0;
  virtual void SetFindText(const std::string& text) = 0;
  virtual std::string DestinationText() = 0;  // txtDestination.Text
  virtual void SetMainboxEnabled(bool enabled) = 0;
  // File.Refresh, then select the first entry when the list is not empty.
  virtual void RefreshFileList() = 0;
  // Mainbox.Refresh: repaint the window at once.
  virtual void Repaint() = 0;
};

// Disables the main window for its lifetime and enables it again however
// the scope is left.
class MainboxDisabled {
 public:
  explicit MainboxDisabled(CommandContext& context) : context_(&context) {
    context.SetMainboxEnabled(false);
  }
  ~MainboxDisabled() { Release(); }
  MainboxDisabled(const MainboxDisabled&) = delete;
  MainboxDisabled& operator=(const MainboxDisabled&) = delete;
  // Enables the window now (the normal end of an operation).
  void Release() {
    if (context_ != nullptr) {
      CommandContext* context = context_;
      context_ = nullptr;
      context->SetMainboxEnabled(true);
    }
  }

 private:
  CommandContext* context_;
};

}  // namespace nimbrel
