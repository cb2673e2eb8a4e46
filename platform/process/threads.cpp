// The room for llvmpipe's threads (see threads.h).
#include "platform/process/threads.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolvane::platform::process {
namespace {

// llvmpipe's own limit on its threads, and the default it picks: one per
// CPU this process may run on, none on a single CPU (measured on Mesa
// 22.3: 4 under taskset -c 0-3, 0 under taskset -c 0, 32 when asked for 40).
constexpr int kDriverMaxThreads = 32;
// Left for what else may start a thread or a process meanwhile: a box's
// helper, a watcher, another program of the same user.
constexpr int kSpare = 2;

int gExpected = -1;  // the threads llvmpipe was left to start; -1: not fitted
int gThreadsBefore = -1;  // the process's threads before the driver came

int DriverDefaultThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (cpus > kDriverMaxThreads) cpus = kDriverMaxThreads;
  return cpus > 1 ? cpus : 0;
}

// Threads held at once, each waiting on `gate` until all are counted.
pthread_mutex_t gGate = PTHREAD_MUTEX_INITIALIZER;

void* WaitAtGate(void*) {
  pthread_mutex_lock(&gGate);
  pthread_mutex_unlock(&gGate);
  return nullptr;
}

// How many threads (up to `most`) this process can have running at once.
int ThreadsThatCanStart(int most) {
  pthread_t threads[kDriverMaxThreads + kSpare];
  if (most > kDriverMaxThreads + kSpare) most = kDriverMaxThreads + kSpare;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);  // they only wait: little address space
  pthread_mutex_lock(&gGate);
  int started = 0;
  while (started < most && pthread_create(&threads[started], &attr, &WaitAtGate, nullptr) == 0) ++started;
  pthread_mutex_unlock(&gGate);
  for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
  pthread_attr_destroy(&attr);
  return started;
}

// The thread left out of the counts (0: none), and whether one is being
// started that has not named itself yet.
std::atomic<long> gLeftOut{0};
std::atomic<bool> gLeftOutComing{false};

// Whether the process cannot be short of threads for the driver: no limit
// on the user's processes, or one above every thread of the machine (the
// fourth field of /proc/loadavg, "running/all") with room to spare, and
// no smaller limit of the control group's.
bool RoomIsCertain(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY) {
    FILE* load = std::fopen("/proc/loadavg", "re");
    if (load == nullptr) return false;
    double a = 0, b = 0, c = 0;
    long running = 0, all = 0;
    const int got = std::fscanf(load, "%lf %lf %lf %ld/%ld", &a, &b, &c, &running, &all);
    std::fclose(load);
    if (got != 5 || all <= 0 || static_cast<rlim_t>(all) + static_cast<rlim_t>(wanted) * 2 >= limit.rlim_cur) return false;
  }
  // The group's limit: cgroup v1's pids controller ("N:pids:/path"), else
  // v2's unified group ("0::/path"); "max" where it sets none, no file
  // where there is no such controller.
  FILE* groups = std::fopen("/proc/self/cgroup", "re");
  if (groups == nullptr) return false;
  std::string path;
  char line[512];
  while (std::fgets(line, sizeof line, groups) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    if (const char* v1 = std::strstr(line, ":pids:")) {
      path = std::string("/sys/fs/cgroup/pids") + (v1 + 6);
      break;
    }
    if (std::strncmp(line, "0::", 3) == 0) path = std::string("/sys/fs/cgroup") + (line + 3);
  }
  std::fclose(groups);
  if (path.empty()) return true;
  FILE* max = std::fopen((path + "/pids.max").c_str(), "re");
  if (max == nullptr) return true;
  char value[32] = "";
  const bool got = std::fgets(value, sizeof value, max) != nullptr;
  std::fclose(max);
  return got && std::strncmp(value, "max", 3) == 0;
}

}  // namespace

void LeaveOutOfCountsComing() { gLeftOutComing.store(true); }

void LeaveOutOfCounts(long tid) {
  gLeftOut.store(tid);
  gLeftOutComing.store(false);
}

int ThreadsOfThisProcess() {
  // The thread to leave out is about to say which it is: at most a
  // thread's start away.
  while (gLeftOutComing.load()) sched_yield();
  const long leftOut = gLeftOut.load();
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    if (leftOut != 0 && std::strtol(entry->d_name, nullptr, 10) == leftOut) continue;
    ++count;
  }
  closedir(tasks);
  return count;
}

void FitGlDriverThreads() {
  if (gExpected >= 0) return;
  gThreadsBefore = ThreadsOfThisProcess();
  int wanted = DriverDefaultThreads();
  if (const char* asked = std::getenv("LP_NUM_THREADS"); asked != nullptr && *asked != '\0') {
    wanted = static_cast<int>(std::strtol(asked, nullptr, 0));
    if (wanted < 0) wanted = 0;
    if (wanted > kDriverMaxThreads) wanted = kDriverMaxThreads;
  }
  gExpected = wanted;
  if (wanted == 0 || RoomIsCertain(wanted + kSpare)) return;
  const int room = ThreadsThatCanStart(wanted + kSpare);
  if (room >= wanted + kSpare) return;
  gExpected = room > kSpare ? room - kSpare : 0;
  setenv("LP_NUM_THREADS", std::to_string(gExpected).c_str(), 1);
}

std::string GlDriverThreadsMissing(const char* renderer) {
  if (gExpected <= 0 || renderer == nullptr || std::strstr(renderer, "llvmpipe") == nullptr) return {};
  // The threads started since the first GL window are counted: llvmpipe
  // starts them with its screen, which SDL makes while it makes the window
  // (not with the context), and each names itself "llvmpipe-N" only once
  // it runs, which may be a moment later.
  const int now = ThreadsOfThisProcess();
  if (gThreadsBefore < 0 || now < 0) return {};
  const int running = now - gThreadsBefore;
  if (running >= gExpected) return {};
  rlimit limit{};
  getrlimit(RLIMIT_NPROC, &limit);
  return "the GL driver could start only " + std::to_string(running) + " of its " + std::to_string(gExpected) +
         " threads, and would wait for the others for ever: too few processes left for this user (the limit is " +
         (limit.rlim_cur == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit.rlim_cur)) +
         ", see ulimit -u), or too little memory";
}

}  // namespace tolvane::platform::process
