#include "tests/support/fakes.h"

namespace nimbrel::testing {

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
}
void FakeStatus::SetValue(float v) {
  value = v;
  values.push_back(v);
  if (record_calls) calls.push_back("value");
}
void FakeStatus::Show() {
  shown = true;
  calls.push_back("show");
}
void FakeStatus::Refresh() { calls.push_back("refresh"); }
void FakeStatus::Hide() {
  shown = false;
  calls.push_back("hide");
}

int ScriptedDialogs::MessageBox(const std::string& prompt, int flags,
                                const std::string& title) {
  messages.push_back({prompt, flags, title});
  if (!answers.empty()) {
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return flags == kMbYesNo ? default_yes_no : kIdOk;
}

std::string ScriptedDialogs::InputBox(const std::string& prompt,
                                      const std::string& title,
                                      const std::string& default_text) {
  input_boxes.push_back({prompt, title, default_text});
  if (inputs.empty()) return {};
  std::string input = inputs.front();
  inputs.pop_front();
  return input;
}

void RecordingLauncher::Launch(const std::string& program,
                               const std::string& argument) {
  launches.push_back({program, argument});
  if (!fail_with.empty()) throw LaunchError(fail_with);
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
