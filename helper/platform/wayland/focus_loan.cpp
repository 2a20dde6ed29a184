/*
 * Borrows the focus for a process while events are sent to it, and gives it back once no counted
 * press is outstanding. Thus a drag or a held key keeps one loan from press to release, while a
 * lone move borrows and returns within one call.
 */
#include "helper/platform/wayland/focus_loan.h"

#include <thread>

namespace platform::wayland {
namespace {

bool pressing(EventType type) {
  return type == EventType::keyDown || type == EventType::leftMouseDown ||
         type == EventType::rightMouseDown || type == EventType::otherMouseDown;
}

bool releasing(EventType type) {
  return type == EventType::keyUp || type == EventType::leftMouseUp ||
         type == EventType::rightMouseUp || type == EventType::otherMouseUp;
}

}  // namespace

void FocusLoan::post(Pid pid, const Event& event, const std::function<void(const Event&)>& send) {
  // The outer optional tells whether a loan is running, the inner one whether there is anyone to
  // give back to.
  if (!lender_) lender_ = compositor_.focus(pid);
  try {
    send(event);
  } catch (...) {
    held_ = 0;
    giveBack();
    throw;
  }
  if (pressing(event.type)) {
    ++held_;
  } else if (releasing(event.type) && held_ > 0) {
    --held_;
  }
  if (held_ == 0) giveBack();
}

void FocusLoan::giveBack() {
  if (lender_ && *lender_) compositor_.giveBack(**lender_);
  lender_.reset();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the time, so it runs at least once even with a limit of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace platform::wayland
