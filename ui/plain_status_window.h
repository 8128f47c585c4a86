/*
 * Declares a progress window that keeps its value and maximum as plain numbers, so both can be
 * read and have defaults before any widget exists.
 */
#pragma once

#include <QProgressBar>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "engine/status_window.h"

namespace nimbrel {

// A plain progress window: a message and a bar, created on first use.
class PlainStatusWindow : public StatusWindow {
 public:
  PlainStatusWindow();
  ~PlainStatusWindow() override;

  void SetCaption(const std::string& caption) override;
  void SetMessage(const std::string& message) override;
  float Max() override { return max_; }
  void SetMax(float max) override;
  float Value() override { return value_; }
  void SetValue(float value) override;
  void Show() override;
  void Refresh() override;
  void Hide() override;

 private:
  void Create();
  void Draw();

  // Owns the label and the bar as its children; the two pointers below stay null until Create
  // runs.
  std::unique_ptr<QWidget> window_;
  QLabel* message_ = nullptr;
  QProgressBar* bar_ = nullptr;
  float max_ = 100;
  float value_ = 0;
};

}  // namespace nimbrel
