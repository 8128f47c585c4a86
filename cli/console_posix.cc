// SPDX-License-Identifier: GPL-3.0-or-later
// The console's terminal on POSIX: the bar wiped on signals, the size
// and the identity of the terminal, the relay's pipe and its thread.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "cli/terminal.h"
#include "engine/commands/command_env.h"
#include "engine/system/file_io.h"

namespace nimbrel::cli {

std::atomic<int> g_bar_on_screen{-1};
static_assert(std::atomic<int>::is_always_lock_free);

namespace {

constexpr int kBarSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction g_before[NSIG];

// Only async-signal-safe calls: write, sigaction and raise. The signal is
// held while this runs, so the raised one reaches the handler that was
// there before (or the default action) as soon as this returns.
void WipeBarNow() {
  const int fd = g_bar_on_screen.exchange(-1);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t ignored =
        ::write(fd, kWipeLine.data(), kWipeLine.size());
  }
}

extern "C" void WipeBarAndGoOn(int signal_number) {
  const int saved = errno;
  WipeBarNow();
  ::sigaction(signal_number, &g_before[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved;
}

}  // namespace

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

void ClearBarOnSignals() {
  // SIGINT, SIGTERM and SIGHUP are taken by the engine's signal thread
  // where it runs (the handlers below then never see them); it wipes the
  // bar last. SIGPIPE comes to the thread that wrote, and its handler here.
  SetLastWordsOnSignal(WipeBarNow);
  for (int signal_number : kBarSignals) {
    struct sigaction before;
    if (::sigaction(signal_number, nullptr, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) continue;  // nohup, a parent's choice
    g_before[signal_number] = before;
    struct sigaction wipe {};
    wipe.sa_handler = WipeBarAndGoOn;
    sigemptyset(&wipe.sa_mask);
    for (int other : kBarSignals) sigaddset(&wipe.sa_mask, other);
    ::sigaction(signal_number, &wipe, nullptr);
  }
}

bool BarBelongsOn(int bar_fd, int output_fd) {
  if (::isatty(bar_fd) != 1) return false;
  const char* term = ::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  struct stat bar;
  struct stat output;
  if (::isatty(output_fd) != 1 || ::fstat(bar_fd, &bar) != 0 ||
      ::fstat(output_fd, &output) != 0) {
    return true;
  }
  return bar.st_rdev != output.st_rdev;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

FileHandle OpenTerminal() {
  return FileHandle(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
}

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 character that the
// next bytes may complete.
std::size_t CutCharacter(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xc0) == 0x80) continue;  // a continuation: look further
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
    return byte >= 0xc2 && byte <= 0xf4 && length > back ? back : 0;
  }
  return 0;
}

}  // namespace

TerminalRelay::TerminalRelay(int terminal_fd) : terminal_fd_(terminal_fd) {
  int fds[2];
  // Without a pipe there is no relay: the output goes to the terminal as
  // it is.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  read_end_.Reset(fds[0]);
  write_end_.Reset(fds[1]);
  ::fcntl(read_end_.get(), F_SETFL, O_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

TerminalRelay::~TerminalRelay() {
  if (!read_end_.is_open()) return;
  write_end_.Reset();  // which ends the thread's reading
  thread_.join();
}

void TerminalRelay::Run() {
  for (;;) {
    pollfd ready{read_end_.get(), POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Pass()) return;
  }
}

bool TerminalRelay::Pass() {
  char buffer[1 << 14];
  const ssize_t got = ReadSome(read_end_.get(), buffer, sizeof buffer);
  if (got < 0) return errno == EAGAIN;
  if (got == 0) {
    WriteAll(terminal_fd_, ShownOnTerminal(std::exchange(carry_, {})));
    return false;
  }
  carry_.append(buffer, static_cast<std::size_t>(got));
  const std::size_t cut = CutCharacter(carry_);
  const std::string_view whole =
      std::string_view(carry_).substr(0, carry_.size() - cut);
  WriteAll(terminal_fd_, ShownOnTerminal(whole));
  carry_.erase(0, whole.size());
  return true;
}

void TerminalRelay::Drain() {
  if (read_end_.get() < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  int waiting = 0;
  while (::ioctl(read_end_.get(), FIONREAD, &waiting) == 0 && waiting > 0) {
    if (!Pass()) return;
  }
}

}  // namespace nimbrel::cli
