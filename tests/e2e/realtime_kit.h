// The desktop's way to a raised priority, privately: a system bus of our
// own with polkitd and the real rtkit-daemon on it, and a session bus for
// the program's user (SDL asks RealtimeKit only when it has both).
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "xharness.h"

namespace tolvane::e2e {

using namespace tolvane::xh;

class RealtimeKitDesktop {
 public:
  // Why the fixture cannot run for this user (it needs root), or nullopt.
  static std::optional<std::string> notRoot();
  // The daemon or tool that is not installed here, or nullopt. CI installs
  // them all (tools/bootstrap.sh).
  static std::optional<std::string> missing();

  // `grant`: a polkit rule gives `user` (uid, gid) what an active desktop
  // session gets; without it polkit's default policy refuses, as for a
  // user who is not logged in at the seat. Throws std::runtime_error when
  // a daemon does not come up.
  RealtimeKitDesktop(const std::string& user, uid_t uid, gid_t gid, bool grant);
  ~RealtimeKitDesktop();
  RealtimeKitDesktop(const RealtimeKitDesktop&) = delete;
  RealtimeKitDesktop& operator=(const RealtimeKitDesktop&) = delete;

  // DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS for the program.
  std::map<std::string, std::string> environment() const;
  // What rtkit-daemon has said so far.
  std::string rtkitLog() const;
  std::string report() const;

 private:
  std::string dir_;
  std::string systemAddress_, sessionAddress_;
  std::unique_ptr<Process> systemBus_, polkit_, rtkit_, sessionBus_;
};

}  // namespace tolvane::e2e
