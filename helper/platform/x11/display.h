// The X server connection of the process and small helpers over Xlib: atoms, window properties
// and errors that must not end the process.
#pragma once

#ifndef VELTO_PLATFORM_X11
#error "only the X11 backend (helper_platform_x11) includes helper/platform/x11"
#endif

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/platform/x11/xlib.h"

namespace x11 {

// Closes a display connection.
struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Makes Xlib safe for threads and keeps X errors from ending the process; before any other Xlib
// call of the process, by us or by a library (repeated calls do nothing).
void prepareXlib();

// Opens a connection of its own to the display named by DISPLAY; raises
// `platform::ServiceError` when it cannot.
DisplayPtr openDisplay();

// The connection every service shares, opened on first use. Xlib is not safe for concurrent
// use of one connection, so every use goes through `with`, which holds the lock. The lock is
// for X calls only: a wait inside `with` (for a client's answer, or a pause) goes through
// `unlockedDuring`, so that window lists and captures on other threads are not held up by it.
class SharedDisplay {
 public:
  template <class F>
  static auto with(F&& use) {
    auto& shared = instance();
    std::unique_lock lock(shared.mutex_);
    const Held held(lock);
    return use(shared.display_.get());
  }

  // Runs `wait`, which makes no call on the shared connection (a sleep, or a wait on a
  // connection of its own), with the lock of the `with` this thread is in released, and takes
  // the lock again afterwards. Outside `with` it only runs `wait`.
  template <class F>
  static auto unlockedDuring(F&& wait) {
    std::unique_lock<std::mutex>* lock = held_;
    if (!lock) return wait();
    lock->unlock();
    const Relock relock{*lock};
    return wait();
  }

 private:
  SharedDisplay();
  static SharedDisplay& instance();

  // Which lock this thread holds, for `unlockedDuring`.
  struct Held {
    explicit Held(std::unique_lock<std::mutex>& lock) : previous(held_) { held_ = &lock; }
    ~Held() { held_ = previous; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    std::unique_lock<std::mutex>* previous;
  };
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() { lock.lock(); }
  };
  static inline thread_local std::unique_lock<std::mutex>* held_ = nullptr;

  std::mutex mutex_;
  DisplayPtr display_;
};

Atom atom(Display* display, const char* name);

// A property of 32-bit items (CARDINAL, WINDOW, ATOM…), as Xlib hands them: one long each.
std::optional<std::vector<unsigned long>> longsProperty(Display* display, Window window,
                                                        const char* property, Atom type);
std::optional<unsigned long> longProperty(Display* display, Window window, const char* property,
                                          Atom type);
// A property of 8-bit items of any type (UTF8_STRING, STRING…), as raw bytes.
std::optional<std::string> bytesProperty(Display* display, Window window, const char* property);

// WM_CLASS: the instance and class names.
struct WindowClass {
  std::string instance;
  std::string className;
};
std::optional<WindowClass> windowClass(Display* display, Window window);

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1, converted).
std::optional<std::string> windowTitle(Display* display, Window window);

// `latin1` converted to UTF-8.
std::string latin1ToUtf8(const std::string& latin1);

}  // namespace x11
