// No thread below the process's own standing (see standing.h).
#include "platform/process/standing.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace tolvane::platform::process {
namespace {

// True if `id` names one of this process's threads other than the main
// one (which is the process: a request for it is the program's own).
bool IsOtherThreadOfThisProcess(id_t id) {
  if (id == 0 || static_cast<pid_t>(id) == getpid()) return false;
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/task/%u", static_cast<unsigned>(id));
  return access(path, F_OK) == 0;
}

}  // namespace

int ProcessNice() {
  // The kernel's own call gives 20 - nice, never negative, so no errno
  // dance is needed.
  const long raw = syscall(SYS_getpriority, PRIO_PROCESS, getpid());
  return raw < 0 ? 0 : 20 - static_cast<int>(raw);
}

}  // namespace tolvane::platform::process

using tolvane::platform::process::IsOtherThreadOfThisProcess;
using tolvane::platform::process::ProcessNice;

// These two stand in front of the C library's calls of the same names, for
// the whole process: the executable exports them (CMakeLists.txt), and the
// dynamic loader binds every library's calls to the executable's
// definition first. Requests that keep a thread at or above the process's
// standing go to the system unchanged.

extern "C" int setpriority(__priority_which_t which, id_t who, int prio) noexcept {
  if (which == PRIO_PROCESS && IsOtherThreadOfThisProcess(who)) {
    const int own = ProcessNice();
    if (prio > own) prio = own;
  }
  return static_cast<int>(syscall(SYS_setpriority, which, who, prio));
}

extern "C" int pthread_setschedparam(pthread_t thread, int policy, const sched_param* param) noexcept {
  using Real = int (*)(pthread_t, int, const sched_param*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setschedparam"));
  if (real == nullptr) return ENOSYS;
  sched_param ordinary{};
  if (policy == SCHED_BATCH || policy == SCHED_IDLE) {
    policy = SCHED_OTHER;
    param = &ordinary;
  }
  return real(thread, policy, param);
}
