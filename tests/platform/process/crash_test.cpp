// The crash line in a real process (crash_probe.cpp): each fault is named
// in one line with the place it happened, then status 1, on the main
// thread and on any other, also when two threads fault at once; an abort
// names the library that called it. And what is mapped at an address, read
// from tables of real /proc/PID/maps lines and from the process's own maps.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process/maps.h"

namespace {

using tolvane::platform::process::Mapping;

struct Ran {
  int status = -1;  // the wait status; -1: still running at the bound, killed
  std::string err;
};

// Runs the probe with `what`; its stderr. A probe that has not ended after
// 20 s is killed (a hang is a failure, not a wait).
Ran RunProbe(const std::string& what) {
  Ran ran;
  int ends[2];
  if (pipe(ends) != 0) return ran;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    execl(TOLVANE_CRASH_PROBE, TOLVANE_CRASH_PROBE, what.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ends[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;  // every writer gone: the probe ended
    ran.err.append(chunk, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  // Its stderr closed: it ends a moment later, or it is still running at
  // the bound.
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ran.status = status;
      return ran;
    }
    usleep(1000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return ran;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

struct ProbeCase {
  const char* what;
  std::string line;  // the whole line the probe must write
};

// A sanitized build has no probe: the sanitizer reports the faults.
#define SKIP_WITHOUT_PROBE()                                                             \
  if (std::string(TOLVANE_CRASH_PROBE).empty()) {                                        \
    GTEST_SKIP() << "sanitized build: the sanitizer reports faults, the probe is not built"; \
  }

TEST(CrashLine, NamesEachFaultAndWhereAndEndsWithStatusOne) {
  SKIP_WITHOUT_PROBE();
  const std::string probe = TOLVANE_CRASH_PROBE;
  const std::vector<ProbeCase> cases = {
      {"abort-in-library", "crash-probe: aborted by " + std::string(TOLVANE_ABORTER) +
                               " (SIGABRT: it gave up, with its own message above, if any); ending with status 1\n"},
      {"overflow-main", "crash-probe: SIGSEGV in " + probe + "\n"},
      // Any thread's stack overflow: the thread has a signal stack of its own.
      {"overflow-thread", "crash-probe: SIGSEGV in " + probe + "\n"},
      {"two-threads", "crash-probe: SIGSEGV in " + probe + "\n"},
      {"generated-code",
       "crash-probe: SIGILL in generated code (an anonymous executable mapping: the GL driver's compiled shaders)\n"},
      {"anonymous-data", "crash-probe: SIGSEGV in an anonymous mapping that is not code (a jump into data)\n"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = RunProbe(c.what);
    ASSERT_NE(ran.status, -1) << "still running: " << ran.err;
    ASSERT_TRUE(WIFEXITED(ran.status)) << "ended by signal " << WTERMSIG(ran.status) << ", stderr: " << ran.err;
    EXPECT_EQ(WEXITSTATUS(ran.status), 1) << ran.err;
    EXPECT_EQ(ran.err, c.line);
  }
}

// The second thread's fault comes while the first one's line is being
// written, or before: whichever order, one line and status 1.
TEST(CrashLine, TwoThreadsFaultingAtOnceGiveOneLine) {
  SKIP_WITHOUT_PROBE();
  int unnamed = 0;
  for (int run = 0; run < 20; ++run) {
    const Ran ran = RunProbe("two-threads");
    ASSERT_NE(ran.status, -1) << "still running: " << ran.err;
    if (!WIFEXITED(ran.status)) {
      ++unnamed;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(ran.status), 1);
    EXPECT_EQ(CountOf(ran.err, "crash-probe: "), 1u) << ran.err;
  }
  EXPECT_EQ(unnamed, 0) << unnamed << " of 20 runs died of the signal with no line";
}

// Every thread that pthread_create starts (this test's own, through the
// process library's definition) has a signal stack as it starts, and gives
// it back as it ends: no mapping is left behind by threads that ended.
std::size_t MappingsOfThisProcess() {
  std::ifstream maps("/proc/self/maps");
  std::size_t n = 0;
  for (std::string line; std::getline(maps, line);) ++n;
  return n;
}

void* SignalStackOfThisThread(void*) {
  stack_t now{};
  sigaltstack(nullptr, &now);
  return (now.ss_flags & SS_DISABLE) != 0 ? nullptr : reinterpret_cast<void*>(now.ss_size);
}

TEST(CrashLine, EveryThreadHasASignalStackAndGivesItBack) {
  SKIP_WITHOUT_PROBE();
  const auto runOne = [] {
    pthread_t thread;
    void* size = nullptr;
    if (pthread_create(&thread, nullptr, &SignalStackOfThisThread, nullptr) != 0) return std::size_t{0};
    pthread_join(thread, &size);
    return reinterpret_cast<std::size_t>(size);
  };
  EXPECT_EQ(runOne(), 64u * 1024);
  const std::size_t before = MappingsOfThisProcess();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(runOne(), 64u * 1024);
  EXPECT_LE(MappingsOfThisProcess(), before + 4) << "signal stacks left behind";
}

// ---------------------------------------------------------------------------
// What is mapped at an address

// A file holding `text`, open for reading from its start.
int FileWith(const std::string& text) {
  FILE* file = tmpfile();
  if (file == nullptr) return -1;
  const int fd = dup(fileno(file));
  fclose(file);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Lines of a real /proc/PID/maps (tolvane-points drawing, cut down): files,
// generated code, anonymous data, the kernel's named mappings. Longer than
// one read of the maps (1024 bytes), so lines lie across reads.
const char kMaps[] =
    "55a4c5e00000-55a4c5e09000 r--p 00000000 fe:00 2368519                    /work/build/app/tolvane-points\n"
    "55a4c5e09000-55a4c5e3b000 r-xp 00009000 fe:00 2368519                    /work/build/app/tolvane-points\n"
    "55a4c6f7b000-55a4c7234000 rw-p 00000000 00:00 0                          [heap]\n"
    "7f2e2c000000-7f2e2c021000 rw-p 00000000 00:00 0 \n"
    "7f2e2c021000-7f2e30000000 ---p 00000000 00:00 0 \n"
    "7f2e33400000-7f2e33480000 rwxp 00000000 00:00 0 \n"
    "7f2e34a00000-7f2e34a26000 r--p 00000000 fe:00 1574925                    "
    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "7f2e34a26000-7f2e35d5e000 r-xp 00026000 fe:00 1574925                    "
    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "7f2e37a1b000-7f2e37a1c000 r-xp 00000000 00:00 0 \n"
    "7f2e37a1c000-7f2e37a1f000 r-xp 00002000 fe:00 333523                     "
    "/usr/lib/x86_64-linux-gnu/libxcb-dri3.so.0.1.0\n"
    "7f2e37c00000-7f2e37c28000 r--p 00000000 fe:00 1573296                    /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f2e37c28000-7f2e37dbd000 r-xp 00028000 fe:00 1573296                    /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f2e38000000-7f2e38001000 r-xp 00000000 00:00 0 \n"
    "7f2e38001000-7f2e38002000 r-xp 00000000 fe:00 99                         /tmp/a library (deleted)\n"
    "7ffd0b4c1000-7ffd0b4e2000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffd0b5a6000-7ffd0b5aa000 r--p 00000000 00:00 0                          [vvar]\n"
    "7ffd0b5aa000-7ffd0b5ac000 r-xp 00000000 00:00 0                          [vdso]\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n";

struct AddressCase {
  std::uintptr_t address;
  Mapping::Kind kind;
  bool executable;
  const char* path;  // for kFile, kSpecial
};

TEST(Maps, ReadsEachKindOfLine) {
  static_assert(sizeof kMaps > 1024, "the lines must lie across reads");
  const AddressCase cases[] = {
      {0x55a4c5e00000, Mapping::kFile, false, "/work/build/app/tolvane-points"},
      {0x55a4c5e3afff, Mapping::kFile, true, "/work/build/app/tolvane-points"},
      {0x55a4c7000000, Mapping::kSpecial, false, "[heap]"},
      {0x7f2e2c000010, Mapping::kAnonymous, false, nullptr},
      {0x7f2e2c021000, Mapping::kAnonymous, false, nullptr},
      {0x7f2e33400040, Mapping::kAnonymous, true, nullptr},
      {0x7f2e34b00000, Mapping::kFile, true, "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"},
      {0x7f2e37a1b800, Mapping::kAnonymous, true, nullptr},
      {0x7f2e37a1c000, Mapping::kFile, true, "/usr/lib/x86_64-linux-gnu/libxcb-dri3.so.0.1.0"},
      {0x7f2e37c30000, Mapping::kFile, true, "/usr/lib/x86_64-linux-gnu/libc.so.6"},
      {0x7f2e38000000, Mapping::kAnonymous, true, nullptr},
      {0x7f2e38001000, Mapping::kFile, true, "/tmp/a library (deleted)"},
      {0x7ffd0b4e1ff8, Mapping::kSpecial, false, "[stack]"},
      {0x7ffd0b5aa010, Mapping::kSpecial, true, "[vdso]"},
      {0xffffffffff600000, Mapping::kSpecial, true, "[vsyscall]"},
      {0x1000, Mapping::kNone, false, nullptr},
      {0x7f2e36000000, Mapping::kNone, false, nullptr},
  };
  for (const AddressCase& c : cases) {
    char name[32];
    std::snprintf(name, sizeof name, "0x%llx", static_cast<unsigned long long>(c.address));
    SCOPED_TRACE(name);
    const int fd = FileWith(kMaps);
    ASSERT_GE(fd, 0);
    char path[512] = "(untouched)";
    const Mapping got = tolvane::platform::process::MappingIn(fd, c.address, path, sizeof path);
    close(fd);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.executable, c.executable);
    if (c.path != nullptr) EXPECT_STREQ(path, c.path);
  }
}

// The process's own maps: anonymous mappings among others, each told apart.
TEST(Maps, TellsThisProcessesAnonymousMappings) {
  std::vector<void*> pages;
  for (int i = 0; i < 40; ++i) {
    const int protection = i % 2 == 0 ? PROT_READ | PROT_EXEC : PROT_READ | PROT_WRITE;
    void* page = mmap(nullptr, 3 * 4096, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // A hole in the middle keeps neighbours from merging into one mapping.
    munmap(static_cast<char*>(page) + 4096, 4096);
    pages.push_back(page);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("mapping " + std::to_string(i));
    char path[512] = "";
    const Mapping got = tolvane::platform::process::MappingAt(reinterpret_cast<std::uintptr_t>(pages[i]) + 16, path,
                                                              sizeof path);
    EXPECT_EQ(got.kind, Mapping::kAnonymous) << path;
    EXPECT_EQ(got.executable, i % 2 == 0);
  }
  char path[512] = "";
  const Mapping code = tolvane::platform::process::MappingAt(reinterpret_cast<std::uintptr_t>(&FileWith), path, sizeof path);
  EXPECT_EQ(code.kind, Mapping::kFile);
  EXPECT_TRUE(code.executable);
  EXPECT_NE(std::string(path).find("tolvane_process_tests"), std::string::npos) << path;
  for (void* page : pages) {
    munmap(page, 4096);
    munmap(static_cast<char*>(page) + 2 * 4096, 4096);
  }
}

// ---------------------------------------------------------------------------
// The library that called abort, from a stack and the maps

struct StackCase {
  const char* what;
  std::vector<std::uintptr_t> words;  // the stack, from the aborting frame up
  const char* library;                // nullptr: none found
};

TEST(AbortingLibrary, IsTheFirstReturnAddressOutsideTheRunTimes) {
  const StackCase cases[] = {
      {"past the C library's frames", {0x7, 0x10000010, 0x10000400, 0x20000020, 0x60000010},
       "/usr/lib/x86_64-linux-gnu/libX11.so.6.4.0"},
      {"past the C++ library's, the unwinder's and the loader's",
       {0x40000100, 0x50000008, 0x70000010, 0x10000010, 0x60000010, 0x20000020},
       "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1"},
      {"not into data of a library, nor into generated code",
       {0x30000010, 0x80000010, 0x20000020}, "/usr/lib/x86_64-linux-gnu/libX11.so.6.4.0"},
      {"the run-times only", {0x10000010, 0x40000100, 0x50000008, 0x70000010}, nullptr},
      {"nothing like an address", {0, 1, 0xdeadbeef, 0x90000000}, nullptr},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uintptr_t> stack = c.words;
    const auto begin = reinterpret_cast<std::uintptr_t>(stack.data());
    const auto end = begin + stack.size() * sizeof(std::uintptr_t);
    char stackLine[128];
    std::snprintf(stackLine, sizeof stackLine, "%llx-%llx rw-p 00000000 00:00 0                          [stack]\n",
                  static_cast<unsigned long long>(begin), static_cast<unsigned long long>(end));
    const std::string maps =
        std::string("10000000-10001000 r-xp 00028000 fe:00 1573296                    "
                    "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
                    "20000000-20001000 r-xp 00010000 fe:00 1573300                    "
                    "/usr/lib/x86_64-linux-gnu/libX11.so.6.4.0\n"
                    "30000000-30001000 r--p 00000000 fe:00 1573301                    "
                    "/usr/lib/x86_64-linux-gnu/libGL.so.1.7.0\n"
                    "40000000-40001000 r-xp 00090000 fe:00 1573302                    "
                    "/usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30\n"
                    "50000000-50001000 r-xp 00003000 fe:00 1573303                    "
                    "/usr/lib/x86_64-linux-gnu/libgcc_s.so.1\n"
                    "60000000-60001000 r-xp 00100000 fe:00 1573304                    "
                    "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1\n"
                    "70000000-70001000 r-xp 00001000 fe:00 1573305                    "
                    "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2\n"
                    "80000000-80001000 rwxp 00000000 00:00 0 \n") +
        stackLine;
    const int fd = FileWith(maps);
    ASSERT_GE(fd, 0);
    char path[512] = "";
    const bool found = tolvane::platform::process::AbortingLibraryIn(fd, begin, path, sizeof path);
    close(fd);
    if (c.library == nullptr) {
      EXPECT_FALSE(found) << path;
    } else {
      EXPECT_TRUE(found);
      EXPECT_STREQ(path, c.library);
    }
  }
}

}  // namespace
