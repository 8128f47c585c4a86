// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fakes.h"

namespace nimbrel::testing {

// These test doubles store what the code under test did in plain fields, and draw their replies
// from queues or values the test fills beforehand. Hooks of the context, dialogs, launcher and
// random source run before the call's own result is stored or returned, so a hook can still
// influence it. The status window's hooks run last, when the new state is already in place. Dialog
// forms and answers are translated to and from the classic numeric codes by FlagNumber and
// AnswerFor.
std::string_view FakeContext::FindText() {
  ++find_text_reads;
  if (on_find_text) on_find_text(find_text_reads);
  return find_text;
}

void FakeContext::SetMainboxEnabled(bool value) {
  if (!value && on_disable) on_disable();
  enabled = value;
  enable_calls.push_back(value);
}

void FakeContext::RefreshFileList() {
  ++refresh_calls;
  if (!first_entry_after_refresh.empty()) file_name = first_entry_after_refresh;
}

void FakeStatus::SetCaption(const std::string& text) {
  caption = text;
  if (record_calls) calls.push_back("caption");
}
void FakeStatus::SetMessage(const std::string& text) {
  message = text;
  if (record_calls) calls.push_back("message");
}
void FakeStatus::SetMax(float m) {
  max = m;
  if (record_calls) calls.push_back("max");
  if (on_set_max) on_set_max();
}
void FakeStatus::SetValue(float v) {
  value = v;
  values.push_back(v);
  if (record_calls) calls.push_back("value");
  if (on_set_value) on_set_value(v);
}
// Show, Refresh and Hide are logged even with record_calls off, so a long run still leaves its
// window's opening and closing in order.
void FakeStatus::Show() {
  shown = true;
  calls.push_back("show");
  if (on_show) on_show();
}
void FakeStatus::Refresh() { calls.push_back("refresh"); }
void FakeStatus::Hide() {
  shown = false;
  calls.push_back("hide");
}

// The button and icon values share no bits, so adding them is the same as combining flags: a
// Yes/No box with a warning gives 4 + 48 = 52.
int FlagNumber(const MessageForm& form) {
  const int buttons = form.buttons == Buttons::kYesNo ? kMbYesNo : kMbOkOnly;
  switch (form.icon) {
    case Icon::kWarning:
      return buttons + kMbWarning;
    case Icon::kInformation:
      return buttons + kMbInformation;
    case Icon::kNone:
      break;
  }
  return buttons;
}

Answer AnswerFor(int result) {
  return result == kIdYes  ? Answer::kYes
         : result == kIdNo ? Answer::kNo
                           : Answer::kOk;
}

Answer ScriptedDialogs::MessageBox(const Notice& notice) {
  const MessageForm& form = FormOf(notice.id);
  const std::string prompt = WindowText(notice);
  // The hook runs before the queue is looked at, so it can still push the answer for this very
  // box.
  if (on_message) on_message(prompt);
  messages.push_back({prompt, FlagNumber(form), std::string(form.title)});
  notices.push_back(notice);
  if (!answers.empty()) {
    int answer = answers.front();
    answers.pop_front();
    return AnswerFor(answer);
  }
  return form.buttons == Buttons::kYesNo ? AnswerFor(default_yes_no)
                                         : Answer::kOk;
}

std::string ScriptedDialogs::InputBox(MessageId id,
                                      const std::string& default_text) {
  const MessageForm& form = FormOf(id);
  input_boxes.push_back(
      {std::string(form.text), std::string(form.title), default_text});
  // An exhausted script looks the same to the caller as a scripted empty input.
  if (inputs.empty()) return {};
  std::string input = inputs.front();
  inputs.pop_front();
  return input;
}

void RecordingLauncher::Launch(const std::string& program,
                               const std::string& argument) {
  if (on_launch) on_launch();
  // Recorded before the throw, so a start that fails is in the list too.
  launches.push_back({program, argument});
  if (!fail_with.empty()) throw LaunchError(fail_with);
}

void ScriptedRandom::SeedRandom(float seed) {
  if (on_seed) on_seed();
  seeds.push_back(seed);
}

float ScriptedRandom::SecondsSinceMidnight() {
  if (on_clock) on_clock();
  return now;
}

double ScriptedRandom::NextRandom() {
  if (draws.empty()) return 0.0;
  double draw = draws.front();
  draws.pop_front();
  return draw;
}

void FakeCheckMarks::SetChecked(OptionEntry entry, bool checked) {
  order.push_back(entry);
  switch (entry) {
    case OptionEntry::kOpenNP:
      open_np = checked;
      break;
    case OptionEntry::kRIText:
      ri_text = checked;
      break;
    case OptionEntry::kNocnfdlg:
      nocnfdlg = checked;
      break;
  }
}

}  // namespace nimbrel::testing
