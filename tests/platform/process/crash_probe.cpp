// A process that meets one fault on purpose, with the program's crash line
// in place as in the programs: crash_test.cpp runs it and reads its line.
//   crash-probe CASE
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/process/crash.h"
#include "platform/process/line.h"

extern "C" void tolvane_probe_library_aborts(void);

namespace {

volatile int gSink = 0;

// Deep enough to run out of any stack.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0] + gSink;
}

void* Overflow(void*) {
  gSink = Recurse(0);
  return nullptr;
}

pthread_barrier_t gBarrier;

void* FaultAfterBarrier(void*) {
  pthread_barrier_wait(&gBarrier);
  *static_cast<volatile int*>(nullptr) = 1;
  return nullptr;
}

// Runs `bytes` of machine code in a fresh anonymous mapping (executable or
// not), as a JIT's code runs.
void RunAnonymous(const unsigned char* bytes, std::size_t size, bool executable) {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  std::memcpy(page, bytes, size);
  mprotect(page, 4096, executable ? PROT_READ | PROT_EXEC : PROT_READ);
  reinterpret_cast<void (*)()>(page)();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane::platform::process;
  RememberProgram("crash-probe");
  InstallCrashLine();
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "abort-in-library") == 0) {
    tolvane_probe_library_aborts();
  } else if (std::strcmp(what, "overflow-main") == 0) {
    Overflow(nullptr);
  } else if (std::strcmp(what, "overflow-thread") == 0) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &Overflow, nullptr) != 0) return 3;
    pthread_join(thread, nullptr);
  } else if (std::strcmp(what, "two-threads") == 0) {
    pthread_barrier_init(&gBarrier, nullptr, 2);
    pthread_t threads[2];
    for (pthread_t& thread : threads) {
      if (pthread_create(&thread, nullptr, &FaultAfterBarrier, nullptr) != 0) return 3;
    }
    for (pthread_t& thread : threads) pthread_join(thread, nullptr);
  } else if (std::strcmp(what, "generated-code") == 0 || std::strcmp(what, "anonymous-data") == 0) {
#if defined(__x86_64__) || defined(__i386__)
    const unsigned char trap[] = {0x0f, 0x0b};  // ud2
#elif defined(__aarch64__)
    const unsigned char trap[] = {0x00, 0x00, 0x00, 0x00};  // udf #0
#else
    return 4;
#endif
    RunAnonymous(trap, sizeof trap, std::strcmp(what, "generated-code") == 0);
  } else {
    std::fprintf(stderr, "crash-probe: unknown case \"%s\"\n", what);
    return 2;
  }
  return 0;
}
