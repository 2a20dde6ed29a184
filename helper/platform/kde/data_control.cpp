/*
 * Describes the data-control protocol to libwayland as constant tables. Each wl_interface points
 * at its requests and events, whose signatures and type arrays tell the library how to pack and
 * unpack the arguments. An opcode is an index into its table, so the order here has to match the
 * enums and listener structs of the header.
 */
#include "helper/platform/kde/data_control.h"

namespace data_control {
namespace {

// The interfaces that each message's arguments name, in the order of its signature.
const wl_interface* kCreateSourceTypes[] = {&sourceInterface};
const wl_interface* kGetDeviceTypes[] = {&deviceInterface, &wl_seat_interface};
const wl_interface* kSelectionSourceTypes[] = {&sourceInterface};
const wl_interface* kOfferTypes[] = {&offerInterface};
// Two nulls, since libwayland looks up one entry per argument and the longest signature that uses
// this array, "sh", has two.
const wl_interface* kNoTypes[] = {nullptr, nullptr};

const wl_message kManagerRequests[] = {
    {"create_data_source", "n", kCreateSourceTypes},
    {"get_data_device", "no", kGetDeviceTypes},
    {"destroy", "", kNoTypes},
};

// The question mark lets the source be null, which is how the clipboard is emptied.
const wl_message kDeviceRequests[] = {
    {"set_selection", "?o", kSelectionSourceTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kDeviceEvents[] = {
    {"data_offer", "n", kOfferTypes},
    {"selection", "?o", kOfferTypes},
    {"finished", "", kNoTypes},
};

const wl_message kSourceRequests[] = {
    {"offer", "s", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kSourceEvents[] = {
    {"send", "sh", kNoTypes},
    {"cancelled", "", kNoTypes},
};

const wl_message kOfferRequests[] = {
    {"receive", "sh", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kOfferEvents[] = {
    {"offer", "s", kNoTypes},
};

}  // namespace

const wl_interface managerInterface = {
    "zwlr_data_control_manager_v1", 1, 3, kManagerRequests, 0, nullptr};
const wl_interface deviceInterface = {
    "zwlr_data_control_device_v1", 1, 2, kDeviceRequests, 3, kDeviceEvents};
const wl_interface sourceInterface = {
    "zwlr_data_control_source_v1", 1, 2, kSourceRequests, 2, kSourceEvents};
const wl_interface offerInterface = {
    "zwlr_data_control_offer_v1", 1, 2, kOfferRequests, 1, kOfferEvents};

}  // namespace data_control
