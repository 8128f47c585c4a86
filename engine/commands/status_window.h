// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// The progress window Sort and Find show while they work. Max and Value are
// single precision with Min fixed at 0; callers keep Value within 0..Max and
// set Value to 0 before they change Max. The window is created, hidden, by
// the first call on it.
class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  virtual void SetCaption(const std::string& caption) = 0;  // title bar
  virtual void SetMessage(const std::string& message) = 0;  // lblStatus
  virtual float Max() = 0;
  virtual void SetMax(float max) = 0;
  virtual float Value() = 0;
  virtual void SetValue(float value) = 0;
  virtual void Show() = 0;     // modeless, no owner; returns at once
  virtual void Refresh() = 0;  // paint at once
  virtual void Hide() = 0;
  // False when nothing the window is given is ever shown, so that a
  // command may leave out the work of its values.
  virtual bool Draws() { return true; }
};

// Hides the status window when it goes out of scope, so an error can never
// leave it shown.
class StatusShown {
 public:
  explicit StatusShown(StatusWindow& status) : status_(&status) {}
  ~StatusShown() { Release(); }
  StatusShown(const StatusShown&) = delete;
  StatusShown& operator=(const StatusShown&) = delete;
  // Hides the window now (the normal end of an operation).
  void Release() {
    if (status_ != nullptr) {
      StatusWindow* status = status_;
      status_ = nullptr;
      status->Hide();
    }
  }

 private:
  StatusWindow* status_;
};

}  // namespace nimbrel
