/*
 * Runs a piece of JavaScript inside KWin and returns the JSON it sends back. runKWinScript()
 * registers a reply object on its own bus connection, writes the script to a temporary file, has
 * KWin load and start it, then iterates the bus until the answer or the deadline. onReplyCall()
 * and the waiting loop share one local Reply. The object must be registered before the script
 * starts, and the script unloaded and the object unregistered before that Reply goes away.
 */
#include "helper/platform/kde/kwin_script.h"

#include <gio/gio.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "helper/platform/kde/session_bus.h"
#include "helper/platform/service_error.h"

namespace platform::kde {
namespace {

// This path, and the interface and method names below, must match what the scripts pass to
// `callDBus`; a change on one side alone makes each run time out.
constexpr const char* kReplyPath = "/org/velto/KWinScript";
constexpr const char* kReplyIntrospection =
    "<node><interface name='org.velto.KWinScript'>"
    "<method name='reply'><arg type='s' name='text' direction='in'/></method>"
    "</interface></node>";

// What the script's call back brings.
struct Reply {
  // KWin's unique connection name, since the sender of a D-Bus call is given by that and not by
  // org.kde.KWin.
  std::string kwinOwner;
  // Absent until the call arrives. An empty string counts as an answer and ends the wait.
  std::optional<std::string> text;
};

void onReplyCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  // A rejected call gets an error and leaves the Reply untouched, so the wait for KWin's own call
  // goes on.
  if (reply->kwinOwner != (sender ? sender : "") || std::string_view(method) != "reply") {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.AccessDenied", "only KWin calls back");
    return;
  }
  const gchar* text = nullptr;
  // `&s` only borrows the string from `parameters`; the assignment below makes the copy that
  // outlives the call.
  g_variant_get(parameters, "(&s)", &text);
  reply->text = text;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The script file, in a folder of its own that only this user can read, removed afterwards.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-kwin-XXXXXX").string();
    // mkdtemp() replaces the X's in place, hence the writable buffer, which afterwards holds the
    // real folder name.
    if (!mkdtemp(pattern.data())) throw ServiceError("cannot make a folder for the KWin script");
    folder_ = pattern;
    path_ = folder_ / "script.js";
    std::ofstream out(path_);
    out << text;
    // Flushed so that the whole text is in the file when KWin opens it, and so that a full disk
    // shows here. The folder is removed by hand because the destructor does not run when a
    // constructor throws.
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      throw ServiceError("cannot write the KWin script");
    }
  }
  ~ScriptFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// The process id separates helpers running side by side, the counter the runs within one: process
// 4242 uses velto-helper-4242-0, then velto-helper-4242-1. The same name is needed again to unload
// the script.
std::string pluginName() {
  static std::atomic<int> runs{0};
  return "velto-helper-" + std::to_string(getpid()) + "-" + std::to_string(runs++);
}

}  // namespace

bool kwinOnSessionBus() {
  SessionBus bus;
  return bus.nameOwner("org.kde.KWin").has_value();
}

boost::json::value runKWinScript(std::string_view body, const boost::json::value& argument,
                                 std::chrono::milliseconds limit) {
  SessionBus bus;
  Reply reply;
  auto owner = bus.nameOwner("org.kde.KWin");
  if (!owner) throw ServiceError("KWin is not on the session bus (no owner of org.kde.KWin)");
  reply.kwinOwner = *owner;

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kReplyIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {onReplyCall, nullptr, nullptr, {}};
  const guint registration = g_dbus_connection_register_object(
      bus.connection(), kReplyPath, node->interfaces[0], &vtable, &reply, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (registration == 0) throw ServiceError("cannot receive KWin's answer on the session bus");

  // Serialized JSON serves as a JavaScript literal with its quotes and escapes, so a name such as
  // :1.42 becomes ":1.42" and no argument text can break out of its constant.
  std::string text =
      "const veltoReplyTo = " + boost::json::serialize(boost::json::value(bus.uniqueName())) +
      ";\nconst veltoArgument = " + boost::json::serialize(argument) + ";\n";
  text += body;
  ScriptFile file(text);
  const std::string plugin = pluginName();

  // Kept until the script is unloaded and the object unregistered; throwing in the branches below
  // would skip both.
  std::optional<std::string> failure;
  Variant loaded = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                            g_variant_new("(ss)", file.path().c_str(), plugin.c_str()));
  // Stays -1 when the call itself failed, so that case shares the branch for a script KWin could
  // not load.
  gint32 scriptId = -1;
  if (loaded) g_variant_get(loaded.get(), "(i)", &scriptId);
  // KWin numbers the scripts it loaded and answers -1 for one it could not.
  if (scriptId < 0) {
    failure = "KWin refused to load the helper's script";
  } else if (!bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", nullptr)) {
    failure = "KWin did not start the helper's script";
  } else {
    // The limit covers only the wait for the answer; loading and starting come before it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reply.text && std::chrono::steady_clock::now() < deadline) bus.iterate(deadline);
    if (!reply.text) failure = "KWin's script did not answer";
  }
  bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
           g_variant_new("(s)", plugin.c_str()));
  g_dbus_connection_unregister_object(bus.connection(), registration);
  if (failure) throw ServiceError(*failure);

  boost::system::error_code error;
  auto value = boost::json::parse(*reply.text, error);
  if (error) throw ServiceError("KWin's script answered something that is not JSON");
  return value;
}

}  // namespace platform::kde
