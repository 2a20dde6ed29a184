// Running a script inside KWin and reading what it hands back. KWin scripts cannot answer a
// D-Bus call; they can only make one (`callDBus`). So each run loads the script over D-Bus with
// the helper's own connection named in it, starts it, and waits for its one call back, which is
// accepted only from the connection that owns org.kde.KWin.
#pragma once

#ifndef VELTO_PLATFORM_KDE
#error "only the KDE backend (helper_platform_kde) includes helper/platform/kde"
#endif

#include <boost/json/value.hpp>
#include <chrono>
#include <string_view>

namespace platform::kde {

// Whether org.kde.KWin has an owner on the session bus.
bool kwinOnSessionBus();

// Runs `body` in KWin with the constants `veltoReplyTo` (where to call back) and `veltoArgument`
// (`argument`) defined before it; the script calls back with
// `callDBus(veltoReplyTo, "/org/velto/KWinScript", "org.velto.KWinScript", "reply", text)`.
// Returns `text` parsed as JSON. Raises `ServiceError` when KWin is unreachable, refuses the
// script, or the script does not answer within `limit`.
boost::json::value runKWinScript(std::string_view body, const boost::json::value& argument,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace platform::kde
