// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace nimbrel {

// A command runs on the GUI thread without returning to the event loop.
// These let Qt handle what the window system has sent meanwhile: every
// window is repainted where another window uncovered it and the window
// manager's pings are answered, so the desktop does not take the program
// for hung. Every event by which a user acts (keys, the pointer, touch, a
// window manager's close box) is thrown away instead, so the user still
// cannot act while the command runs, nor later by what was typed meanwhile.
// GUI thread only.

// At once.
void ServeWindowSystemNow();
// Unless that was done a few milliseconds ago; cheap enough to call for
// every step of a command's work.
void ServeWindowSystem();

}  // namespace nimbrel
