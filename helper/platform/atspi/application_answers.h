// Applications that stop answering (a process stopped or hung): a request about such an
// application waits for it once, for the wait below; from then on it counts as not answering and
// every call to it fails after a moment (a thirtieth of the wait), until it answers a probe the
// helper left with it, which it does as soon as it runs on. Callers hold the lock of
// atspi_element.h.
//
// Each use of an application (one call of the accessibility service on its objects) first asks
// it a probe, on a connection of the helper's own: the role of its root object, answered by the
// application's own loop like every other call. Only an answer within the wait lets the use's
// calls go out, so that a request waits at most once; libatspi's calls would each wait again.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <string>

#include "helper/platform/workspace.h"

namespace platform::atspi {

// The environment variable that sets the wait, in milliseconds.
inline constexpr const char* kAnswerWaitVariable = "VELTO_AX_TIMEOUT_MS";

// How long a call waits for an application's answer: `kAnswerWaitVariable` when it holds a
// positive number of milliseconds, read once, else 3 s.
int answerWaitMs();

// One use of the application that owns `object`, for the use's lifetime.
class ApplicationUse {
 public:
  explicit ApplicationUse(AtspiAccessible* object);
  ~ApplicationUse();
  ApplicationUse(const ApplicationUse&) = delete;
  ApplicationUse& operator=(const ApplicationUse&) = delete;

  // False when the application counts as not answering: the use then makes no call to it.
  bool answering() const { return answering_; }

 private:
  AtspiAccessible* object_;
  std::string busName_;
  bool answering_ = true;
};

// Whether calls may go to the application at `busName` (the bus calls of bus_calls.h): false
// while it counts as not answering or has left a call of the current use unanswered.
bool mayCall(const std::string& busName);
// A call to the application at `busName` went unanswered for the whole wait.
void noteUnanswered(const std::string& busName);

// Whether the application of the process `pid` answers: false while it counts as not answering.
bool answers(Pid pid);

}  // namespace platform::atspi
