// libguestvm through its C interface against a real guest under QEMU: the tiny guest of
// guest/, whose init reports what it sees on the "velto-daemon" console port and serves ports
// 1024 (echo), 1025 (the same report) and 1026 (powers the machine off).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "vm/test/CInterface.h"
#include "vm/test/TestSupport.h"

namespace guestvm_test {
namespace {

using namespace std::chrono_literals;

// Generous: under TCG on a busy machine the firmware and the kernel take tens of seconds.
constexpr auto kBootTimeout = 300s;
constexpr uint32_t kEchoPort = 1024;
constexpr uint32_t kReportPort = 1025;
constexpr uint32_t kPowerOffPort = 1026;
constexpr uint64_t kSessionDataSectors = (10ull << 30) / 512;

// One line per occurrence of "guest: ready" in the log.
size_t readyCount(const std::string& log) {
  size_t count = 0;
  for (size_t at = log.find("guest: ready"); at != std::string::npos;
       at = log.find("guest: ready", at + 1)) {
    ++count;
  }
  return count;
}

// Waits until the guest's init has reported `count` times in the console log; returns the log.
std::string awaitReady(const std::string& consoleLog, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kBootTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string log = readFile(consoleLog);
    if (readyCount(log) >= count) return log;
    std::this_thread::sleep_for(200ms);
  }
  ADD_FAILURE() << "the guest did not come up; console log:\n" << readFile(consoleLog);
  return readFile(consoleLog);
}

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return predicate();
}

// The UUID the guest must see: the identifier file's last 16 bytes.
std::string expectedUuid(const std::string& identifierFile) {
  const std::string data = readFile(identifierFile);
  std::string text;
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = data.size() - 16; i < data.size(); ++i) {
    const size_t index = i - (data.size() - 16);
    if (index == 4 || index == 6 || index == 8 || index == 10) text.push_back('-');
    const auto byte = static_cast<unsigned char>(data[i]);
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

std::string report(uint64_t handle) {
  int32_t fd = -1;
  const Outcome connected = connect(handle, kReportPort, &fd);
  EXPECT_EQ(connected, (Outcome{0, ""}));
  if (connected.result != 0) return "";
  std::string text = readToEnd(fd);
  ::close(fd);
  return text;
}

// QEMU processes that are children of this process.
std::vector<pid_t> qemuChildren() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(qemu-system") == std::string::npos) continue;
    pid_t parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == ::getpid() && state != 'Z') {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// The accelerator QEMU runs under, from its command line ("-accel tcg").
std::string acceleratorOf(pid_t pid) {
  const std::string line = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string option = std::string("-accel") + '\0';
  const size_t at = line.find(option);
  if (at == std::string::npos) return "";
  const size_t begin = at + option.size();
  return line.substr(begin, line.find('\0', begin) - begin);
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Sets an environment variable (none: unsets it) until the end of the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The line the library writes into the console log when it leaves KVM for TCG.
constexpr const char* kFallbackNote = "guestvm: KVM cannot run this guest here: QEMU stopped";
// Why a forced failure stops a run under each accelerator.
const std::string kKvmFails = "kvm: QEMU stopped the guest with run status \"internal-error\"";
const std::string kTcgFails = "tcg: QEMU stopped the guest with run status \"internal-error\"";

class QemuGuest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A process learns once that KVM fails here: an earlier test of this process may have
    // taught it, so only the first test knows that its first automatic choice tries KVM.
    static bool earlierTest = false;
    const int kvm = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (kvm >= 0) ::close(kvm);
    kvmDevice_ = kvm >= 0;
    firstTest_ = !earlierTest;
    earlierTest = true;
    const char* image = std::getenv("GUESTVM_TEST_GUEST_IMAGE");
    ASSERT_NE(image, nullptr) << "GUESTVM_TEST_GUEST_IMAGE names the tiny guest's disk image";
    std::filesystem::copy_file(image, dir_.file("rootfs.img"));
    // The library's private folders of this test, to see that none is left behind.
    std::filesystem::create_directory(dir_.file("tmp"));
    tmpdir_.emplace("TMPDIR", dir_.file("tmp").c_str());
    std::filesystem::create_directory(dir_.file("data"));
    std::filesystem::create_directory(dir_.file("docs"));
    writeFile(dir_.file("data/a.txt"), "a");
    writeFile(dir_.file("docs/b.txt"), "b");
    options_ = {
        {"bundlePath", dir_.str()},
        {"rootfsImg", dir_.file("rootfs.img")},
        {"sessiondataImg", dir_.file("sessiondata.img")},
        {"efiVars", dir_.file("efi-vars.fd")},
        {"machineIdentifier", dir_.file("machine-id")},
        {"cpus", 1},
        {"memoryGB", 1},
        {"fsShares",
         boost::json::array{
             {{"tag", "data"}, {"hostPath", dir_.file("data")}, {"readOnly", false}},
             {{"tag", "docs"}, {"hostPath", dir_.file("docs")}, {"readOnly", true}}}},
        {"consoleLogPath", dir_.file("console.log")},
        {"kernelConsoleLogPath", dir_.file("kernel.log")},
    };
  }

  bool leftNothingBehind() const {
    return std::filesystem::is_empty(dir_.file("tmp")) && qemuChildren().empty();
  }

  TempDir dir_;
  std::optional<ScopedVariable> tmpdir_;  // the next test's folder goes where this one's did
  boost::json::object options_;
  bool kvmDevice_ = false;  // /dev/kvm opens
  bool firstTest_ = false;  // the first test of this process
};

TEST_F(QemuGuest, BootsSharesTalksStopsAndRestarts) {
  ASSERT_EQ(vz_is_supported(), 1);
  uint64_t handle = 0;
  ASSERT_EQ(create(options_, &handle), (Outcome{0, ""}));
  writeFile(dir_.file("console.log"), "kept\n");

  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  EXPECT_EQ(start(handle).result, -1);  // one running instance per machine

  std::string log = awaitReady(dir_.file("console.log"), 1);
  EXPECT_TRUE(log.starts_with("kept\n")) << "the console log is appended to";
  const uint64_t rootSectors = std::filesystem::file_size(dir_.file("rootfs.img")) / 512;
  EXPECT_NE(log.find("guest: disk vda " + std::to_string(rootSectors) + "\nguest: disk vdb " +
                     std::to_string(kSessionDataSectors) + "\n"),
            std::string::npos)
      << log;
  const std::string uuid = expectedUuid(dir_.file("machine-id"));
  EXPECT_NE(log.find("guest: uuid " + uuid), std::string::npos) << log;
  EXPECT_NE(log.find("guest: vmfs data rw a.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("guest: vmfs docs ro b.txt"), std::string::npos) << log;
  // The kernel console: the drivers loaded after the console port came up.
  EXPECT_NE(readFile(dir_.file("kernel.log")).find("Power Button"), std::string::npos);

  // Two streams to the echo port at once.
  int32_t first = -1;
  int32_t second = -1;
  ASSERT_EQ(connect(handle, kEchoPort, &first), (Outcome{0, ""}));
  ASSERT_EQ(connect(handle, kEchoPort, &second), (Outcome{0, ""}));
  EXPECT_NE(first, second);
  ASSERT_TRUE(writeAll(first, "hello\n"));
  ASSERT_TRUE(writeAll(second, "world\n"));
  EXPECT_EQ(readExactly(second, 6), "world\n");
  EXPECT_EQ(readExactly(first, 6), "hello\n");
  ::close(first);
  ::close(second);
  struct Unreachable {
    uint32_t port;
    const char* error;
  };
  const int vsock = ::open("/dev/vhost-vsock", O_RDWR | O_CLOEXEC);
  if (vsock >= 0) ::close(vsock);
  const Unreachable unreachable[] = {
      {1027, "connectVsock: Connection reset by peer"},
      // Over the guest's network, which has no port 0 and none beyond 65535.
      {0, "connectVsock: Guest port 0 cannot be reached on this host"},
      {70000, "connectVsock: Guest port 70000 cannot be reached on this host"},
  };
  for (const Unreachable& u : unreachable) {
    if (u.port != 1027 && vsock >= 0) continue;
    int32_t unserved = -1;
    const Outcome outcome = connect(handle, u.port, &unserved);
    EXPECT_EQ(outcome.result, -1) << u.port;
    EXPECT_TRUE(outcome.error.starts_with(u.error)) << u.port << ": " << outcome.error;
  }

  // A new folder, a replaced one and a read-only one, all without a restart.
  std::filesystem::create_directory(dir_.file("extra"));
  std::filesystem::create_directory(dir_.file("data2"));
  std::filesystem::create_directory(dir_.file("locked"));
  writeFile(dir_.file("extra/e.txt"), "e");
  writeFile(dir_.file("data2/c.txt"), "c");
  writeFile(dir_.file("locked/l.txt"), "l");
  EXPECT_EQ(mount(handle, "extra", dir_.file("extra"), false), (Outcome{0, ""}));
  EXPECT_EQ(mount(handle, "data", dir_.file("data2"), false), (Outcome{0, ""}));
  EXPECT_EQ(mount(handle, "locked", dir_.file("locked"), true), (Outcome{0, ""}));
  const std::string shares = report(handle);
  EXPECT_NE(shares.find("guest: vmfs data rw c.txt"), std::string::npos) << shares;
  EXPECT_NE(shares.find("guest: vmfs docs ro b.txt"), std::string::npos) << shares;
  EXPECT_NE(shares.find("guest: vmfs extra rw e.txt"), std::string::npos) << shares;
  EXPECT_NE(shares.find("guest: vmfs locked ro l.txt"), std::string::npos) << shares;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("locked/.guest-probe")));

  EXPECT_EQ(stop(handle, true, 120), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 0);
  EXPECT_TRUE(eventually([&] { return leftNothingBehind(); }, 10s));

  // The same store and identifier on the next boot, then a forced stop.
  struct stat store;
  ASSERT_EQ(::stat(dir_.file("efi-vars.fd").c_str(), &store), 0);
  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  log = awaitReady(dir_.file("console.log"), 2);
  EXPECT_NE(log.rfind("guest: uuid " + uuid), log.find("guest: uuid " + uuid));
  struct stat storeAgain;
  ASSERT_EQ(::stat(dir_.file("efi-vars.fd").c_str(), &storeAgain), 0);
  EXPECT_EQ(storeAgain.st_ino, store.st_ino);
  EXPECT_EQ(stop(handle, false, 0), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 0);
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  EXPECT_TRUE(eventually([&] { return leftNothingBehind(); }, 10s));
}

TEST_F(QemuGuest, FallsBackToTcgPowersOffSurvivesAKilledQemuAndEndsWithItsMachine) {
  // KVM, where tried, fails at once: the machine runs under TCG, and the console log says why.
  const ScopedVariable automatic("GUESTVM_QEMU_ACCEL", nullptr);
  const ScopedVariable kvmFails("GUESTVM_QEMU_FAIL_ACCEL", "kvm");
  uint64_t handle = 0;
  ASSERT_EQ(create(options_, &handle), (Outcome{0, ""}));
  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  EXPECT_EQ(vz_vm_state(handle), 1);
  ASSERT_EQ(qemuChildren().size(), 1u);
  EXPECT_EQ(acceleratorOf(qemuChildren().front()), "tcg");
  // Before its drivers have loaded (the kernel has not written to its console yet) the guest can
  // answer no connection: the connect times out instead of handing out a stream nobody accepted.
  int32_t early = -1;
  const Outcome tooEarly = connect(handle, kEchoPort, &early);
  if (readFile(dir_.file("kernel.log")).find("Linux version") == std::string::npos) {
    EXPECT_EQ(tooEarly, (Outcome{-1, "connectVsock: Connection timed out"}));
  }
  if (tooEarly.result == 0) ::close(early);
  const std::string firstLog = awaitReady(dir_.file("console.log"), 1);
  if (firstTest_) {
    EXPECT_EQ(occurrences(firstLog, kFallbackNote), kvmDevice_ ? 1u : 0u) << firstLog;
  }
  int32_t fd = -1;
  ASSERT_EQ(connect(handle, kPowerOffPort, &fd), (Outcome{0, ""}));
  EXPECT_TRUE(eventually([&] { return vz_vm_state(handle) == 0; }, 120s));
  ::close(fd);

  // A configuration QEMU refuses (the disks are held by the running machine) fails the start
  // with QEMU's own message.
  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  uint64_t twin = 0;
  ASSERT_EQ(create(options_, &twin), (Outcome{0, ""}));
  const Outcome refused = start(twin);
  EXPECT_EQ(refused.result, -1);
  EXPECT_NE(refused.error.find("Failed to get \"write\" lock"), std::string::npos) << refused.error;
  EXPECT_EQ(vz_vm_state(twin), 3);
  EXPECT_EQ(vz_destroy_vm(twin, nullptr), 0);

  // QEMU killed from outside: the machine is in error.
  const auto children = qemuChildren();
  ASSERT_EQ(children.size(), 1u);
  ::kill(children.front(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return vz_vm_state(handle) == 3; }, 30s));

  // Released while running: its QEMU goes with it.
  ASSERT_EQ(start(handle), (Outcome{0, ""}));
  ASSERT_EQ(qemuChildren().size(), 1u);
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  EXPECT_TRUE(eventually([&] { return leftNothingBehind(); }, 30s));
  // The later starts of this process went to TCG at once.
  EXPECT_EQ(occurrences(readFile(dir_.file("console.log")), kFallbackNote),
            occurrences(firstLog, kFallbackNote));
}

TEST_F(QemuGuest, ConstructionAndStartFailures) {
  uint64_t handle = 0;
  struct Case {
    const char* name;
    const char* key;
    boost::json::value value;
    const char* message;
  };
  writeFile(dir_.file("short-vars.fd"), "too short");
  const Case cases[] = {
      {"missing root image", "rootfsImg", boost::json::value(dir_.file("absent.img")),
       "createVM: The disk image at"},
      {"bad EFI store", "efiVars", boost::json::value(dir_.file("short-vars.fd")),
       "createVM: The EFI variable store at"},
      {"memory out of range", "memoryGB", boost::json::value(1 << 20),
       "createVM: Invalid virtual machine configuration. The memory size must not exceed"},
  };
  for (const Case& c : cases) {
    auto options = options_;
    options[c.key] = c.value;
    const Outcome outcome = create(options, &handle);
    EXPECT_EQ(outcome.result, -1) << c.name;
    EXPECT_TRUE(outcome.error.starts_with(c.message)) << c.name << ": " << outcome.error;
  }

  // Without QEMU on PATH.
  ASSERT_EQ(create(options_, &handle), (Outcome{0, ""}));
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", dir_.path().c_str(), 1);
  EXPECT_EQ(vz_is_supported(), 0);
  const Outcome started = start(handle);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(started.result, -1);
  EXPECT_TRUE(started.error.starts_with("startVM: QEMU was not found")) << started.error;
  EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
}

TEST_F(QemuGuest, FailsItsStartWhenNoAcceleratorCanRunTheGuest) {
  struct Case {
    const char* name;
    const char* forced;   // GUESTVM_QEMU_ACCEL
    const char* failing;  // GUESTVM_QEMU_FAIL_ACCEL
    std::optional<bool> kvmTried;
    bool tcgTried;
  };
  // In this order: the first case teaches the process that KVM fails here, if nothing did before.
  const std::optional<bool> kvmTriedFirst =
      firstTest_ ? std::optional<bool>(kvmDevice_) : std::nullopt;
  const Case cases[] = {
      {"every accelerator fails", nullptr, "kvm,tcg", kvmTriedFirst, true},
      {"KVM is not tried again", nullptr, "tcg", false, true},
      {"forced TCG has no fallback", "tcg", "tcg", false, true},
      {"forced KVM is tried, without fallback", "kvm", "kvm", kvmDevice_, false},
  };
  for (const Case& c : cases) {
    if (c.kvmTried == false && !c.tcgTried) continue;  // forced KVM without the device
    const ScopedVariable forced("GUESTVM_QEMU_ACCEL", c.forced);
    const ScopedVariable failing("GUESTVM_QEMU_FAIL_ACCEL", c.failing);
    uint64_t handle = 0;
    ASSERT_EQ(create(options_, &handle), (Outcome{0, ""})) << c.name;
    const Outcome started = start(handle);
    EXPECT_EQ(started.result, -1) << c.name;
    EXPECT_TRUE(
        started.error.starts_with("startVM: The guest cannot run under any accelerator tried: "))
        << c.name << ": " << started.error;
    if (c.kvmTried) {
      EXPECT_EQ(started.error.find(kKvmFails) != std::string::npos, *c.kvmTried)
          << c.name << ": " << started.error;
    }
    EXPECT_EQ(started.error.find(kTcgFails) != std::string::npos, c.tcgTried)
        << c.name << ": " << started.error;
    EXPECT_EQ(vz_vm_state(handle), 3) << c.name;
    EXPECT_EQ(vz_destroy_vm(handle, nullptr), 0);
  }
  const size_t notes = occurrences(readFile(dir_.file("console.log")), kFallbackNote);
  if (kvmTriedFirst) {
    EXPECT_EQ(notes, *kvmTriedFirst ? 1u : 0u);
  } else {
    EXPECT_LE(notes, 1u);
  }
  EXPECT_TRUE(eventually([&] { return leftNothingBehind(); }, 30s));
}

}  // namespace
}  // namespace guestvm_test
