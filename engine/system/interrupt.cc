// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace nimbrel {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one thread that takes the signals: it runs the last steps and ends
// the program as the signal would have.
void TakeSignals(sigset_t signals, void (*last_steps)()) {
  int signal_number = 0;
  while (::sigwait(&signals, &signal_number) != 0) {
  }
  last_steps();
  ::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

void EndOnInterrupt(void (*last_steps)()) {
  sigset_t taken;
  sigemptyset(&taken);
  for (int signal_number : kEndingSignals) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // nohup and the like
    sigaddset(&taken, signal_number);
  }
  // Blocked here, and so in every thread started from now on; only the
  // thread below takes them.
  ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  std::thread(TakeSignals, taken, last_steps).detach();
}

}  // namespace nimbrel
