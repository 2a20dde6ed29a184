// The desktop services the helper's commands use, in one include.
//
// Command code speaks only to these declarations; a backend (backend.h) implements them, chosen
// once per process: the simulated desktop of helper/platform/sim (see its SCENE.md) for tests,
// or a real desktop, without any change to command code.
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

#include "helper/platform/accessibility.h"
#include "helper/platform/events.h"
#include "helper/platform/files.h"
#include "helper/platform/geometry.h"
#include "helper/platform/pasteboard.h"
#include "helper/platform/processes.h"
#include "helper/platform/screen_capture.h"
#include "helper/platform/service_error.h"
#include "helper/platform/windows.h"
#include "helper/platform/workspace.h"
