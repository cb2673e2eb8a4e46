/*
 * Brings up a private D-Bus system bus, polkitd and rtkit-daemon on it, and a session bus for one
 * user, all inside a temporary folder, and takes everything down again. The constructor does the
 * whole start in order and waits at each stage, since the daemons need the system bus's socket and
 * a test needs both service names owned. Callers ask the two static checks first, because the
 * constructor assumes root and the installed tools. Afterwards the stored bus addresses are what
 * lead a program to these buses rather than the machine's own.
 */
#include "realtime_kit.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::e2e {

namespace {

const char kRtkit[] = "/usr/libexec/rtkit-daemon";
const char kPolkitd[] = "/usr/lib/polkit-1/polkitd";
// Both a precondition and a mount point: the constructor binds its own rules folder over this path
// inside polkitd's mount namespace, and a bind mount needs an existing target.
const char kPolkitRules[] = "/etc/polkit-1/rules.d";

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Walks PATH entry by entry. For "/usr/bin:/bin" the first colon is at 8, so "/usr/bin" is tried,
// then start becomes 9 and the last entry "/bin" ends the loop. Empty entries, which a shell takes
// as the current folder, are skipped.
bool inPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && executable(dir + "/" + name)) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// The stream is closed before it is tested, so that a write failing only at the flush is noticed
// too. The chmod makes the mode independent of the umask.
void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path);
  out << text;
  out.close();
  if (!out || ::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The system bus of a Debian system, listening on a socket of our own, in
// the foreground, without a service helper, pid file or syslog. The bus
// policies of the services (rtkit's among them) come from the usual place.
std::string busConfig(const std::string& socket) {
  // The default policy denies owning names and sending method calls, except to the bus itself. The
  // services get their names and callers through the policies of the included folder, which comes
  // last so that its rules can override these.
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path=)" + socket + R"(</listen>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
)";
}

// What an active session at the seat gets for RealtimeKit's actions.
std::string grantRule(const std::string& user) {
  // Only ids that begin with the prefix match (indexOf gives 0). For other actions or users the
  // function returns nothing, which leaves the decision to polkit's further rules and defaults.
  return "polkit.addRule(function(action, subject) {\n"
         "  if (action.id.indexOf(\"org.freedesktop.RealtimeKit1.\") == 0 && subject.user == \"" +
         user +
         "\")\n"
         "    return polkit.Result.YES;\n"
         "});\n";
}

}  // namespace

std::optional<std::string> RealtimeKitDesktop::notRoot() {
  if (::geteuid() != 0)
    return std::string("needs root: it starts a private system bus with polkitd and rtkit-daemon, as the system "
                       "does, and runs the program as another user");
  return std::nullopt;
}

// Names just the first thing missing, in the order checked.
std::optional<std::string> RealtimeKitDesktop::missing() {
  if (!executable(kRtkit)) return std::string(kRtkit) + " is missing (Debian package rtkit)";
  if (!executable(kPolkitd)) return std::string(kPolkitd) + " is missing (Debian package polkitd)";
  for (const char* tool : {"dbus-daemon", "dbus-send", "unshare"})
    if (!inPath(tool)) return std::string(tool) + " is missing (Debian packages dbus-daemon, dbus-bin, util-linux)";
  if (!exists(kPolkitRules)) return std::string(kPolkitRules) + " is missing (Debian package polkitd)";
  return std::nullopt;
}

RealtimeKitDesktop::RealtimeKitDesktop(const std::string& user, uid_t uid, gid_t gid, bool grant) {
  // The folder must be open to other users: polkitd reads its rules below it, and the session bus
  // runs as `uid` inside it.
  dir_ = makeTempDirOthersCanReach("tolvane-e2e-rtkit");
  ::chmod(dir_.c_str(), 0755);
  const std::string systemSocket = dir_ + "/system_bus_socket";
  writeFile(dir_ + "/system.conf", busConfig(systemSocket), 0644);
  // polkitd reads the rules as its own user.
  const std::string rules = dir_ + "/rules.d";
  ::mkdir(rules.c_str(), 0755);
  // Without a grant the folder stays empty but is still mounted, so the machine's own rules in
  // /etc cannot decide the outcome.
  if (grant) writeFile(rules + "/50-tolvane-realtime.rules", grantRule(user), 0644);
  // The session bus creates its socket here after it has become `uid`, so that user must own the
  // folder.
  const std::string sessionDir = dir_ + "/session";
  ::mkdir(sessionDir.c_str(), 0700);
  if (::chown(sessionDir.c_str(), uid, gid) != 0) throw std::runtime_error("cannot chown " + sessionDir);
  systemAddress_ = "unix:path=" + systemSocket;
  sessionAddress_ = "unix:path=" + sessionDir + "/bus";

  ProcessOptions system;
  // Shared by polkitd, rtkit-daemon and the dbus-send probes below; without it they would go to
  // the machine's real system bus.
  system.setEnv["DBUS_SYSTEM_BUS_ADDRESS"] = systemAddress_;
  systemBus_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + dir_ + "/system.conf"},
      system);
  // Waiting also ends when the daemon exits, so an early failure is reported without using up the
  // 10 s. The second running() check tells that case from success.
  if (!waitUntil([&] { return exists(systemSocket) || !systemBus_->running(); }, Millis(10000)) ||
      !systemBus_->running())
    throw std::runtime_error("the private system bus did not start" + report());

  // polkitd with our rules in place of /etc's, seen by it alone. It drops
  // to its own user by itself.
  polkit_ = std::make_unique<Process>(
      std::vector<std::string>{"unshare", "--mount", "--propagation", "private", "sh", "-c",
                               std::string("mount --bind \"$0\" ") + kPolkitRules + " && exec " + kPolkitd +
                                   " --no-debug",
                               rules},
      system);
  // rtkit limits its own file size to 0: its log must go into a pipe, not
  // a file. The canary thread is left out (it needs spare processes of
  // rtkit's user), and so is the default limit of 25 grants per 20 s per
  // user, which parallel tests would meet.
  rtkit_ = std::make_unique<Process>(
      std::vector<std::string>{"sh", "-c",
                               std::string(kRtkit) +
                                   " --stderr --no-canary --actions-per-burst-max=1000 2>&1 | cat"},
      system);

  // A running process may not be on the bus yet, so readiness is judged by name ownership. A probe
  // that times out or fails counts as "not yet" and is repeated.
  auto owned = [&](const std::string& name) {
    ProcessOptions o = system;
    Process ask({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                o);
    return ask.wait(Millis(5000)) && ask.stdoutText().find("boolean true") != std::string::npos;
  };
  for (const char* name : {"org.freedesktop.PolicyKit1", "org.freedesktop.RealtimeKit1"}) {
    if (!waitUntil([&] { return owned(name); }, Millis(15000), Millis(100)))
      throw std::runtime_error(std::string(name) + " did not come up on the private system bus" + report());
  }

  // The user's session bus, as a desktop session has one.
  ProcessOptions session;
  session.uid = uid;
  session.gid = gid;
  session.workDir = "/";
  session.setEnv["HOME"] = sessionDir;
  sessionBus_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + sessionAddress_},
      session);
  if (!waitUntil([&] { return exists(sessionDir + "/bus") || !sessionBus_->running(); }, Millis(10000)) ||
      !sessionBus_->running())
    throw std::runtime_error("the session bus did not start" + report());
}

RealtimeKitDesktop::~RealtimeKitDesktop() {
  // Clients go before the bus they are connected to. The explicit resets matter: members would
  // otherwise be destroyed only after this body, with the daemons still using the files removed
  // below.
  sessionBus_.reset();
  rtkit_.reset();
  polkit_.reset();
  systemBus_.reset();
  // Files go first because rmdir takes only empty folders. The rules file is absent without a
  // grant; that unlink simply fails and is ignored.
  for (const char* f : {"/system.conf", "/system_bus_socket", "/rules.d/50-tolvane-realtime.rules", "/session/bus"})
    ::unlink((dir_ + f).c_str());
  ::rmdir((dir_ + "/rules.d").c_str());
  ::rmdir((dir_ + "/session").c_str());
  ::rmdir(dir_.c_str());
}

std::map<std::string, std::string> RealtimeKitDesktop::environment() const {
  return {{"DBUS_SYSTEM_BUS_ADDRESS", systemAddress_}, {"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}};
}

// The daemon's stderr is included, since its shell command merges both streams into one pipe.
std::string RealtimeKitDesktop::rtkitLog() const { return rtkit_ ? rtkit_->stdoutText() : ""; }

// Usable at any stage of the constructor, which appends it to its exceptions: processes not
// started yet are skipped.
std::string RealtimeKitDesktop::report() const {
  std::string s;
  auto add = [&](const char* what, const std::unique_ptr<Process>& p) {
    if (!p) return;
    s += std::string("\n  ") + what + ": " + p->describeStatus();
    const std::string out = p->stdoutText() + p->stderrText();
    if (!out.empty()) s += "\n" + out;
  };
  add("system bus", systemBus_);
  add("polkitd", polkit_);
  add("rtkit-daemon", rtkit_);
  add("session bus", sessionBus_);
  return s;
}

}  // namespace tolvane::e2e
