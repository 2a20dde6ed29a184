// velto-wayland-clipboard: the clipboard of a Wayland compositor through the data-control
// protocol, which needs neither a window nor the focus.
//
//   read   writes the clipboard's text to the standard output: exit 0, or 1 when the clipboard
//          is empty or holds no text;
//   clear  empties the clipboard;
//   write  owns the clipboard with the text read from standard input and serves it until
//          another client replaces it. It reads all of its input, then leaves a process of its
//          own in the background and exits; that process writes "ok\n" to the standard output
//          once the compositor has the selection, then lets go of all three standard streams.
// Any other failure (no compositor, no data-control) exits 2 with the reason on standard error.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/posix/write_all.h"
#include "helper/platform/kde/data_control.h"

namespace {

// The text types, best first; text/plain without a charset is taken as UTF-8, as GTK and Qt
// write it.
constexpr std::array<std::string_view, 4> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                        "text/plain", "TEXT"};
// How long the clipboard's owner may take to send its text.
constexpr int kTextAnswerMs = 2000;

void failWith(const std::string& reason) {
  throw std::runtime_error(reason);
}

struct Offer {
  wl_proxy* proxy = nullptr;
  std::vector<std::string> types;
};

class Connection {
 public:
  Connection() {
    display_ = wl_display_connect(nullptr);
    if (!display_) failWith("cannot connect to the Wayland display");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    roundtrip();
    if (!manager_) failWith("the compositor offers no zwlr_data_control_manager_v1");
    if (!seat_) failWith("the compositor has no seat");
    device_ = wl_proxy_marshal_constructor(manager_, data_control::kGetDataDevice,
                                           &data_control::deviceInterface, nullptr, seat_);
    data_control::addListener(device_, kDeviceListener, this);
    // The compositor answers the device with the selection it holds, if any.
    roundtrip();
  }

  ~Connection() {
    if (selection_.proxy) destroy(selection_.proxy, data_control::kOfferDestroy);
    if (device_) destroy(device_, data_control::kDeviceDestroy);
    if (manager_) destroy(manager_, data_control::kManagerDestroy);
    if (seat_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat_));
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  void roundtrip() {
    if (wl_display_roundtrip(display_) < 0) failWith("the connection to the compositor ended");
  }

  // The clipboard's text; absent when it is empty or holds other types only.
  std::optional<std::string> text() {
    if (!selection_.proxy) return std::nullopt;
    for (std::string_view type : kTextTypes) {
      for (const auto& offered : selection_.types) {
        if (offered == type) return receive(offered);
      }
    }
    return std::nullopt;
  }

  // Makes `source` (null: none) the clipboard's selection.
  void select(wl_proxy* source) {
    wl_proxy_marshal(device_, data_control::kSetSelection, source);
    roundtrip();
  }

  wl_proxy* createSource() {
    return wl_proxy_marshal_constructor(manager_, data_control::kCreateDataSource,
                                        &data_control::sourceInterface, nullptr);
  }

  // Handles the next events; false once the connection or the device has ended.
  bool dispatch() { return wl_display_dispatch(display_) >= 0 && !finished_; }

  static void destroy(wl_proxy* proxy, std::uint32_t destroyRequest) {
    wl_proxy_marshal(proxy, destroyRequest);
    wl_proxy_destroy(proxy);
  }

 private:
  std::string receive(const std::string& type) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) failWith("no pipe for the clipboard's text");
    wl_proxy_marshal(selection_.proxy, data_control::kReceive, type.c_str(), pipe[1]);
    wl_display_flush(display_);
    ::close(pipe[1]);
    std::string text;
    for (;;) {
      pollfd wait{pipe[0], POLLIN, 0};
      if (::poll(&wait, 1, kTextAnswerMs) <= 0) {
        ::close(pipe[0]);
        failWith("the clipboard's owner sent no text in time");
      }
      char buffer[4096];
      const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    return text;
  }

  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
    auto* c = static_cast<Connection*>(data);
    if (std::strcmp(interface, data_control::managerInterface.name) == 0 && !c->manager_) {
      c->manager_ = static_cast<wl_proxy*>(
          wl_registry_bind(registry, name, &data_control::managerInterface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat_) {
      c->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
  }
  static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

  static void onDataOffer(void* data, wl_proxy*, wl_proxy* offer) {
    auto* c = static_cast<Connection*>(data);
    c->pending_.push_back({offer, {}});
    data_control::addListener(offer, kOfferListener, &c->pending_.back());
  }
  static void onSelection(void* data, wl_proxy*, wl_proxy* offer) {
    auto* c = static_cast<Connection*>(data);
    if (c->selection_.proxy) destroy(c->selection_.proxy, data_control::kOfferDestroy);
    c->selection_ = {};
    // Offers announced but not made the selection are of no further use.
    for (auto& pending : c->pending_) {
      if (pending.proxy == offer) {
        c->selection_ = std::move(pending);
        wl_proxy_set_user_data(offer, &c->selection_);
      } else {
        destroy(pending.proxy, data_control::kOfferDestroy);
      }
    }
    c->pending_.clear();
  }
  static void onFinished(void* data, wl_proxy*) {
    static_cast<Connection*>(data)->finished_ = true;
  }
  static void onOfferType(void* data, wl_proxy*, const char* type) {
    static_cast<Offer*>(data)->types.emplace_back(type);
  }

  static constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};
  static constexpr data_control::DeviceListener kDeviceListener = {onDataOffer, onSelection,
                                                                   onFinished};
  static constexpr data_control::OfferListener kOfferListener = {onOfferType};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_proxy* manager_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_proxy* device_ = nullptr;
  // Offers announced and not yet made the selection; their listeners hold their addresses.
  std::list<Offer> pending_;
  Offer selection_;
  bool finished_ = false;
};

// The text served to whoever pastes, until the compositor cancels the source.
struct Served {
  std::string text;
  bool cancelled = false;
};

void onSend(void* data, wl_proxy*, const char*, std::int32_t fd) {
  // A blocking write: a reader that reads slowly still gets all of it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix::writeAll(fd, static_cast<Served*>(data)->text);
  ::close(fd);
}

// KWin sends "cancelled" twice when a client replaces its own selection; the source is
// destroyed once, after the loop, since destroying it twice ends the connection.
void onCancelled(void* data, wl_proxy*) {
  static_cast<Served*>(data)->cancelled = true;
}

constexpr data_control::SourceListener kSourceListener = {onSend, onCancelled};

int serve(std::string text) {
  // The caller waits for this process; the owner lives on in a child.
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child > 0) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  Connection connection;
  Served served{std::move(text)};
  wl_proxy* source = connection.createSource();
  data_control::addListener(source, kSourceListener, &served);
  for (std::string_view type : kTextTypes) {
    wl_proxy_marshal(source, data_control::kSourceOffer, std::string(type).c_str());
  }
  connection.select(source);
  if (served.cancelled) return 2;
  std::fputs("ok\n", stdout);
  std::fflush(stdout);
  // From here on it holds none of its caller's streams open: a caller that reads them to their
  // end must not wait for this process.
  const int null = ::open("/dev/null", O_RDWR);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (null >= 0) ::dup2(null, stream);
  }
  while (!served.cancelled && connection.dispatch()) {
  }
  Connection::destroy(source, data_control::kSourceDestroy);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  try {
    if (mode == "read") {
      Connection connection;
      const auto text = connection.text();
      if (!text) return 1;
      return posix::writeAll(STDOUT_FILENO, *text) ? 0 : 2;
    }
    if (mode == "clear") {
      Connection().select(nullptr);
      return 0;
    }
    if (mode == "write") {
      return serve(
          std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()));
    }
    std::fputs("usage: velto-wayland-clipboard read|clear|write\n", stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velto-wayland-clipboard: %s\n", e.what());
    return 2;
  }
}
