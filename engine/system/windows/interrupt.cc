// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the console's control handler (SetConsoleCtrlHandler), which
// the system calls on a thread of its own for each event.
#include "engine/system/interrupt.h"

#include <windows.h>

#include <atomic>

namespace nimbrel {

namespace {

std::atomic<void (*)()> g_last_steps{nullptr};

BOOL WINAPI TakeControlEvent(DWORD) {
  if (void (*last_steps)() = g_last_steps.load()) last_steps();
  // As the default handler ends a program on Ctrl+C.
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void EndOnInterrupt(void (*last_steps)()) {
  g_last_steps = last_steps;
  ::SetConsoleCtrlHandler(TakeControlEvent, TRUE);
}

}  // namespace nimbrel
