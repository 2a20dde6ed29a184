// The client side of the wlr data-control protocol (zwlr_data_control_manager_v1, version 1),
// which KWin offers to clients that read and set the clipboard without a window or the focus.
// Written from the protocol's documentation: the interfaces for libwayland's wl_proxy calls,
// the numbers of their requests, and the events each listener receives.
#pragma once

#include <wayland-client.h>

#include <cstdint>

namespace data_control {

extern const wl_interface managerInterface;
extern const wl_interface deviceInterface;
extern const wl_interface sourceInterface;
extern const wl_interface offerInterface;

// Requests, by opcode.
enum ManagerRequest : std::uint32_t {
  kCreateDataSource = 0,
  kGetDataDevice = 1,
  kManagerDestroy = 2
};
enum DeviceRequest : std::uint32_t { kSetSelection = 0, kDeviceDestroy = 1 };
enum SourceRequest : std::uint32_t { kSourceOffer = 0, kSourceDestroy = 1 };
enum OfferRequest : std::uint32_t { kReceive = 0, kOfferDestroy = 1 };

// Events, in the order of their opcodes.
struct DeviceListener {
  void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);  // offer: null when empty
  void (*finished)(void* data, wl_proxy* device);
};
struct SourceListener {
  void (*send)(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd);
  void (*cancelled)(void* data, wl_proxy* source);
};
struct OfferListener {
  void (*offer)(void* data, wl_proxy* offer, const char* mimeType);
};

template <typename Listener>
int addListener(wl_proxy* proxy, const Listener& listener, void* data) {
  return wl_proxy_add_listener(
      proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

}  // namespace data_control
