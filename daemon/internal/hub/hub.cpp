// The tables of the hub and the queries over them.
#include "daemon/internal/hub/hub.h"

namespace hub {

boost::json::object BrowserInfo::toJSON() const {
  boost::json::object o;
  o["deviceId"] = DeviceID;
  o["name"] = Name;
  o["osPlatform"] = OSPlatform;
  o["connectedAt"] = ConnectedAt;
  o["isLocal"] = IsLocal;
  if (!ExtensionVersion.empty()) o["extensionVersion"] = ExtensionVersion;
  return o;
}

Hub::Hub(Timings timings) : timings_(timings) {}

std::shared_ptr<Hub::BrowserConn> Hub::registerBrowser(const std::shared_ptr<Conn>& conn,
                                                       const wire::HelloPayload& hello) {
  auto entry = std::make_shared<BrowserConn>();
  entry->conn = conn;
  // Without a device ID, extension "abc" registers as "legacy:abc", so two such connections with
  // the same extension ID supersede each other.
  entry->deviceID = hello.DeviceID.empty() ? "legacy:" + hello.ExtensionID : hello.DeviceID;
  entry->name = hello.Name.empty() ? kDefaultName : hello.Name;
  entry->osPlatform = hello.OSPlatform;
  entry->extVersion = hello.ExtensionVersion;
  entry->extID = hello.ExtensionID;
  entry->connectedAt = std::chrono::system_clock::now();

  std::shared_ptr<Conn> superseded;
  {
    std::lock_guard lock(mu_);
    auto& slot = browsers_[entry->deviceID];
    // The slot is null for a device not seen before. A repeated hello on the same connection
    // replaces its entry but must not close the connection.
    if (slot && slot->conn != conn) superseded = slot->conn;
    slot = entry;
    // Queued in the same step as the registration: a newer registration of the device, which
    // closes this connection as superseded, then queues its close behind this acknowledgement.
    conn->send(wire::encodeType("hello_ack"));
  }
  // The older connection's read loop then ends and fails the calls waiting on it.
  if (superseded) superseded->close(websocket::close_code::normal, "superseded");
  return entry;
}

// Takes the connection's calls out of the table under the lock, then fails them after releasing
// it.
void Hub::deregister(const std::shared_ptr<BrowserConn>& entry) {
  std::vector<PendingCall> failed;
  {
    std::lock_guard lock(mu_);
    auto it = browsers_.find(entry->deviceID);
    // Compared by entry, not just by device ID: a superseded connection that ends late must not
    // remove the registration that replaced it.
    if (it != browsers_.end() && it->second == entry) browsers_.erase(it);
    for (auto p = pending_.begin(); p != pending_.end();) {
      // Matched by connection, so calls already sent over a newer connection of the same device
      // keep waiting.
      if (p->second.conn == entry->conn) {
        failed.push_back(std::move(p->second));
        p = pending_.erase(p);
      } else {
        ++p;
      }
    }
  }
  for (auto& call : failed) {
    // If the call's time limit already filled the one slot, try_send fails and this result is
    // dropped.
    call.ch->try_send(boost::system::error_code{}, wire::ToolResultPayload{{}, kDisconnected});
  }
}

// Removing the entry under the lock lets only one result claim a call. A duplicate, or a result
// arriving after Call has removed its entry, finds nothing and is ignored.
void Hub::deliver(const std::string& requestID, wire::ToolResultPayload result) {
  std::optional<PendingCall> call;
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find(requestID);
    if (it == pending_.end()) return;
    call = std::move(it->second);
    pending_.erase(it);
  }
  call->ch->try_send(boost::system::error_code{}, std::move(result));
}

void Hub::removePending(const std::string& requestID) {
  std::lock_guard lock(mu_);
  pending_.erase(requestID);
}

// The map is ordered by device ID, so finding the latest registration takes a full scan. On equal
// times the smaller ID wins.
std::shared_ptr<Hub::BrowserConn> Hub::newest() const {
  std::lock_guard lock(mu_);
  std::shared_ptr<BrowserConn> best;
  for (const auto& [id, entry] : browsers_) {
    if (!best || entry->connectedAt > best->connectedAt) best = entry;
  }
  return best;
}

// With no device ID, zero browsers gives an empty Pick, which awaitAndPick polls on; one gives its
// connection; two or more give an error at once. A named device that is absent also gives an empty
// Pick.
Hub::Pick Hub::pick(const std::string& deviceID) const {
  std::lock_guard lock(mu_);
  if (!deviceID.empty()) {
    auto it = browsers_.find(deviceID);
    return it == browsers_.end() ? Pick{} : Pick{it->second->conn, std::nullopt};
  }
  if (browsers_.empty()) return {};
  if (browsers_.size() == 1) return {browsers_.begin()->second->conn, std::nullopt};
  return {nullptr, errors::make(kSeveralBrowsers)};
}

// Count takes mu_, which is not recursive, so this must not be called with mu_ held.
bool Hub::Connected() const {
  return Count() > 0;
}

std::size_t Hub::Count() const {
  std::lock_guard lock(mu_);
  return browsers_.size();
}

bool Hub::HasBrowser(const std::string& deviceID) const {
  std::lock_guard lock(mu_);
  return browsers_.contains(deviceID);
}

// Listed in device ID order, not by registration time.
std::vector<BrowserInfo> Hub::Browsers() const {
  std::lock_guard lock(mu_);
  std::vector<BrowserInfo> list;
  list.reserve(browsers_.size());
  for (const auto& [id, entry] : browsers_) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        entry->connectedAt.time_since_epoch());
    list.push_back({id, entry->name, entry->osPlatform, ms.count(), true, entry->extVersion});
  }
  return list;
}

// The shared entry stays alive after newest releases the lock, even if it is deregistered
// meanwhile.
std::string Hub::ExtID() const {
  auto entry = newest();
  return entry ? entry->extID : std::string();
}

std::string Hub::ExtVersion() const {
  auto entry = newest();
  return entry ? entry->extVersion : std::string();
}

// The tables are swapped into locals, which are destroyed after the lock is released. Destructors
// set off by this can therefore take mu_ again, as removePending does, and find empty tables.
void Hub::clear() {
  std::map<std::string, std::shared_ptr<BrowserConn>> browsers;
  std::unordered_map<std::string, PendingCall> pending;
  {
    std::lock_guard lock(mu_);
    browsers.swap(browsers_);
    pending.swap(pending_);
  }
}

std::size_t Hub::pendingCount() const {
  std::lock_guard lock(mu_);
  return pending_.size();
}

}  // namespace hub
