// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace nimbrel {

// From now on, when the user or the system asks the program to end (on
// POSIX SIGINT, SIGTERM and SIGHUP, each unless it is ignored, as under
// nohup; on Windows Ctrl+C, Ctrl+Break, the console closed, the user
// logging off, the system shutting down), calls `last_steps` on a thread
// of its own and then ends the program as the request would have (the
// signal raised again; on Windows STATUS_CONTROL_C_EXIT). `last_steps`
// may wait for work under way; it never returns to the program. Called
// once, at start-up, before any other thread starts: on POSIX the signals
// are blocked in every thread but the one that takes them.
void EndOnInterrupt(void (*last_steps)());

}  // namespace nimbrel
