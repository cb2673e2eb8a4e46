// The room for llvmpipe's threads (see threads.h).
#include "platform/process/threads.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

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

}  // namespace

int ThreadsOfThisProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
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
  if (wanted == 0) return;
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
