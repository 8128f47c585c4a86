// SPDX-License-Identifier: GPL-3.0-or-later
// Asks an X window whether its program is alive, as window managers do
// (the _NET_WM_PING protocol), for the real-program tests:
//
//   wm_ping WINDOW TIMEOUT_MS
//
// Prints the milliseconds the answer took and exits 0, or exits 1 when no
// answer came in time (a window manager would then offer to end the
// program), 2 on a usage or connection error.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

bool IsAnswer(const xcb_generic_event_t* event, xcb_atom_t ping,
              std::uint32_t stamp) {
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* message =
      reinterpret_cast<const xcb_client_message_event_t*>(event);
  return message->data.data32[0] == ping && message->data.data32[1] == stamp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: wm_ping WINDOW TIMEOUT_MS\n", stderr);
    return 2;
  }
  const auto window =
      static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const long timeout_ms = std::strtol(argv[2], nullptr, 10);
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fputs("wm_ping: cannot connect to the display\n", stderr);
    return 2;
  }
  const xcb_window_t root =
      xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const xcb_atom_t protocols = Atom(x, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(x, "_NET_WM_PING");
  // The answer goes to the root window, for whoever watches its structure
  // (a window manager redirects its substructure, which only one may).
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);

  const std::uint32_t stamp = 0x4e696d62;  // a time stamp to match
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols;
  message.data.data32[0] = ping;
  message.data.data32[1] = stamp;
  message.data.data32[2] = window;
  xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(x);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const bool answer = IsAnswer(event, ping, stamp);
      std::free(event);
      if (answer) {
        std::printf("%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count()));
        xcb_disconnect(x);
        return 0;
      }
    }
    if (std::chrono::steady_clock::now() - start >
        std::chrono::milliseconds(timeout_ms)) {
      xcb_disconnect(x);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
