// The desktop services the helper's commands use, in one include.
//
// Command code speaks only to these declarations: each command is handed the `Desktop`
// (desktop.h) it works on, whose services the backends implement and desktops.h composes: the
// simulated desktop of helper/platform/sim (see its SCENE.md) for tests, or a real desktop,
// without any change to command code.
//
// Conventions shared by every service:
//  - Geometry is in points (geometry.h): global space (top-left origin of the primary display,
//    y downwards) everywhere except `Screen::frame`.
//  - Failures of a service that has no result code of its own raise `ServiceError` (its
//    description reaches the agent with the code "error"); accessibility calls return an
//    `AXError` instead; absent values are `std::optional`.
//  - Every call may be made from the request thread; screen capture and the completion of
//    `openApplication` also run on other threads.
#pragma once

#include "helper/platform/desktop.h"
#include "helper/platform/geometry.h"
#include "helper/platform/processes.h"
#include "helper/platform/service_error.h"
