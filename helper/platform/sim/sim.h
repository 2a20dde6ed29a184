// The simulated desktop's entry: its services for desktops.cpp, which composes them, and
// controls for tests that link it directly. Every service answers from the scene that
// VELTO_SIM_SCENE names (see SCENE.md) and records what it does in the event log; the
// services share that one scene.
#pragma once

// The backend's entry header: desktops.cpp, which composes the desktops, includes it.
#if !defined(VELTO_PLATFORM_SIM) && !defined(VELTO_PLATFORM_BACKENDS)
#error "only the simulated backend (helper_platform_sim) and desktops.cpp include this header"
#endif

#include <memory>

#include "helper/platform/desktop.h"

namespace platform {

// The services of the scene's desktop.
std::unique_ptr<WindowService> makeSimulatedWindows();
std::unique_ptr<InputService> makeSimulatedInput();
std::unique_ptr<CaptureService> makeSimulatedCapture();
std::unique_ptr<AccessibilityService> makeSimulatedAccessibility();
std::unique_ptr<WorkspaceService> makeSimulatedWorkspace();
std::unique_ptr<PasteboardService> makeSimulatedPasteboard();
std::unique_ptr<FileService> makeSimulatedFiles();

}  // namespace platform

namespace sim {

// Drops all state and reads the scene named by VELTO_SIM_SCENE again on next use.
void reloadScene();

}  // namespace sim
