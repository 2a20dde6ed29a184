// Subtrees read at once: one call to the application's cache, then the calls for up to 128
// elements go to the application together, in waves (where each element is; what its role and
// interfaces call for; what those answers call for), so a batch of elements costs a few round
// trips instead of a dozen per element. The answers are the ones the one-by-one reads
// (atspi_attributes.h) give; MAPPING.md has the calls.
#pragma once

#ifndef VELTO_PLATFORM_ATSPI
#error "only the AT-SPI backend (helper_platform_atspi) includes helper/platform/atspi"
#endif

#include <atspi/atspi.h>

#include <functional>

#include "helper/platform/accessibility.h"
#include "helper/platform/windows.h"

namespace platform::atspi {

// Whether every attribute `read` asks for can be read this way: "AXHidden", "AXEnabled",
// "AXFocused", "AXPosition" and "AXSize" (from the states and extents), "AXRole", "AXSubrole",
// "AXTitle", "AXDescription", "AXHelp" and "AXValue".
bool readsAtOnce(const SubtreeRead& read);

// `AccessibilityService::readSubtree` below `root`; false (having visited nothing) when `root`
// is no object of the bus. Every element's states, extents and children are read; its role,
// interfaces and texts only where an attribute asked for needs them. Callers hold the lock of
// atspi_element.h.
bool readSubtreeAtOnce(WindowService& windows, AtspiAccessible* root, const SubtreeRead& read,
                       int maxElements, int maxExpandedDepth,
                       const std::function<bool(const ElementReading&)>& visit);

}  // namespace platform::atspi
