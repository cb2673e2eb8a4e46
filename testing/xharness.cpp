/*
 * Starts programs as child processes, gives them an Xvfb server of their own, and watches and
 * drives their windows from outside through Xlib. Process does the fork and exec and sends the
 * output to files; XvfbServer runs Xvfb through it and ends up with a display name; XDisplay
 * connects to such a name, looks windows up, sends them requests and turns what the screen shows
 * into Image values. Timeouts are stretched by one factor from the environment. Steps that cannot
 * go on throw std::runtime_error, while X protocol errors are only counted, per connection, in a
 * table behind a mutex.
 */
#include "xharness.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

// POSIX leaves it to the program to declare environ; the Process constructor copies the child's
// environment from it.
extern char** environ;

namespace tolvane::xh {

namespace {

// Being noreturn, it can end a function that has a result, as in resolveProgramPath, without a
// return after it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string errnoText(int err) { return std::strerror(err); }

// The factor is read at the first use and then kept, so changing the variable later in the process
// has no effect.
double timeoutScale() {
  static const double scale = [] {
    const char* s = std::getenv("TOLVANE_E2E_TIMEOUT_SCALE");
    if (!s || !*s) return 1.0;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // strtod leaves end at s when it finds no number. Such text, zero and negative values count as
    // 1; trailing text is ignored, so "2x" gives 2.
    return (end != s && v > 0) ? v : 1.0;
  }();
  return scale;
}

// The regular-file test matters because a folder with search permission also passes access with
// X_OK.
bool isExecutable(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Does the PATH search in the parent, so that the child can call plain execve with a finished
// path. A name with a slash is not searched for.
std::string findInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream ss(p);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // An empty PATH element stands for the current folder, as it does in a shell.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (isExecutable(candidate)) return candidate;
  }
  return name;  // let execve report ENOENT
}

// A file that cannot be opened gives an empty string, the same as an empty file; nothing is
// thrown.
std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

}  // namespace

// The product is cut to whole milliseconds: 25 ms at a factor of 1.5 becomes 37 ms.
Millis scaled(Millis timeout) {
  return Millis(static_cast<long long>(static_cast<double>(timeout.count()) * timeoutScale()));
}

// Tests the condition before the clock, so even a zero timeout tests it once, and a sleep that
// runs past the deadline is still followed by a last test. Only the timeout is scaled, not the
// interval. A slow condition is not cut short, and an exception from it ends the wait.
bool waitUntil(const std::function<bool()>& condition, Millis timeout, Millis interval) {
  const auto deadline = Clock::now() + scaled(timeout);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
}

// ---------------------------------------------------------------------------
// Program paths and artefacts

std::string resolveProgramPath(const std::string& name, const char* builtInTable) {
  // Forms the variable's name from the program's: "my-app2" is looked up as MY_APP2_BIN. The cast
  // to unsigned char is needed because isalnum is undefined for negative values.
  std::string var;
  for (char c : name) var += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : '_';
  var += "_BIN";
  std::vector<std::string> tried;
  if (const char* v = std::getenv(var.c_str()); v && *v) {
    // The first executable hit wins, in the order variable, built-in table, folder. A setting that
    // names no executable does not stop the search; it is kept in `tried` for the final message.
    if (isExecutable(v)) return v;
    tried.push_back("$" + var + "=" + v);
  }
  if (builtInTable) {
    // The table reads "name=path,name=path". Each entry is split at its first '=', so a path may
    // contain '=' but no comma. Several entries of the same name are tried in turn.
    std::stringstream ss(builtInTable);
    std::string entry;
    while (std::getline(ss, entry, ',')) {
      auto eq = entry.find('=');
      if (eq == std::string::npos || entry.substr(0, eq) != name) continue;
      std::string path = entry.substr(eq + 1);
      if (isExecutable(path)) return path;
      tried.push_back(path);
    }
  }
  if (const char* d = std::getenv("TOLVANE_BIN_DIR"); d && *d) {
    std::string path = std::string(d) + "/" + name;
    if (isExecutable(path)) return path;
    tried.push_back(path);
  }
  std::string msg = "cannot find the program " + name + " (set $" + var + " or $TOLVANE_BIN_DIR)";
  for (auto& t : tried) msg += "; not executable: " + t;
  fail(msg);
}

std::string makeTempDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's inside templ itself, so the string returned is the real name. Nothing
  // here removes the folder again; that is left to the caller.
  if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a folder " + templ + ": " + errnoText(errno));
  return templ;
}

namespace {
// True if every user may pass through each folder of the absolute PATH.
bool everyoneCanEnter(const std::string& path) {
  // A relative path is refused, since the folders above it would go untested.
  if (path.empty() || path[0] != '/') return false;
  // Tests one longer prefix each time round: for "/a/b" first "/a", then "/a/b". The last round,
  // with no further slash, tests the whole path and decides.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = end == std::string::npos ? path : path.substr(0, end);
    struct stat st {};
    // Passing through a folder takes its execute bit; the read bit is not needed. stat follows
    // symbolic links, so the target's mode counts.
    if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
    if (end == std::string::npos) return true;
  }
}
}  // namespace

// Falls back to /tmp when some folder on the way to TMPDIR is closed to other users, for example a
// home folder of mode 0700. This concerns only the way there: mkdtemp makes the new folder itself
// with mode 0700, so the caller must open it before another user can enter.
std::string makeTempDirOthersCanReach(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && everyoneCanEnter(tmp) ? tmp : "/tmp";
  std::string templ = base + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a folder " + templ + ": " + errnoText(errno));
  return templ;
}

std::string artifactDir() {
  const char* d = std::getenv("TOLVANE_E2E_ARTIFACTS");
  std::string dir = (d && *d) ? d : "e2e-artifacts";
  // A folder that is already there is fine. Only the last path element is created, so its parent
  // must exist.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    fail("cannot create " + dir + ": " + errnoText(errno));
  // An absolute path stays right when the process, or a child started with a workDir, is in
  // another folder.
  if (dir[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + "/" + dir;
  }
  return dir;
}

// ---------------------------------------------------------------------------
// Process

namespace {

// What the child reports through the close-on-exec pipe when a step before
// exec fails.
struct ChildFailure {
  // Index into kChildSteps, which turns it into the step's name for the message.
  int step;
  int err;
};
// The order is tied to the numbers the child passes to childFail in the Process constructor: 0 is
// setpgid, 4 setgroups, 9 execve. A new step needs its name at the matching place.
const char* const kChildSteps[] = {"setpgid", "dup2",      "open /dev/null", "fcntl",
                                   "setgroups", "setresgid", "setresuid",      "prctl",
                                   "chdir",     "execve"};

// Saves errno before anything else can change it. The record is far smaller than PIPE_BUF, so the
// write is atomic and the parent never sees half of it. _exit skips the exit handlers and stdio
// buffers the child inherited from the parent.
[[noreturn]] void childFail(int fd, int step) {
  ChildFailure f{step, errno};
  ssize_t r = ::write(fd, &f, sizeof f);
  (void)r;
  ::_exit(127);
}

// Empties an existing file. The descriptor is close-on-exec; the child keeps its output only
// through the dup2 copies on 1 and 2, which do not carry that flag.
int openOutput(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot open " + path + ": " + errnoText(errno));
  return fd;
}

// Returns an open descriptor and hands the file's name back through `path`; the caller has to
// close the one and delete the other.
int makeTemp(const std::string& suffix, std::string& path) {
  std::string templ = tempDir() + "/tolvane-e2e-XXXXXX" + suffix;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkstemps writes into the buffer, and needs the suffix length to find the six X's in front of
  // it.
  int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) fail("mkstemps " + templ + ": " + errnoText(errno));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  path = buf.data();
  return fd;
}

}  // namespace

// Returns only once the child has either reached the new program or reported why it could not, so
// a missing program shows up here as an exception and not later as an exit code. The program is
// searched for in this process's PATH, not in one given by options.setEnv.
Process::Process(std::vector<std::string> argv, ProcessOptions options) {
  if (argv.empty()) fail("Process: empty argv");
  const std::string program = findInPath(argv[0]);

  // Everything the child needs is prepared here: after fork it only makes
  // system calls.
  std::vector<std::string> env;
  // Inherited entries that setEnv replaces are left out, so no key appears twice. A key in both
  // setEnv and unsetEnv ends up set, because unsetEnv filters only what is inherited.
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (options.setEnv.count(key)) continue;
    if (std::find(options.unsetEnv.begin(), options.unsetEnv.end(), key) != options.unsetEnv.end())
      continue;
    env.push_back(entry);
  }
  for (auto& [k, v] : options.setEnv) env.push_back(k + "=" + v);
  // These arrays hold pointers into the strings of env and argv, so neither may change from here
  // until the fork. execve finds their ends by the null pointers.
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  // Only files made here go into tempFiles_ and are deleted with the object; a path the caller
  // named is left in place.
  int outFd, errFd;
  if (options.stdoutPath.empty()) {
    outFd = makeTemp(".out", stdoutPath_);
    tempFiles_.push_back(stdoutPath_);
  } else {
    stdoutPath_ = options.stdoutPath;
    outFd = openOutput(stdoutPath_);
  }
  if (options.stderrPath.empty()) {
    errFd = makeTemp(".err", stderrPath_);
    tempFiles_.push_back(stderrPath_);
  } else {
    stderrPath_ = options.stderrPath;
    errFd = openOutput(stderrPath_);
  }

  // This pipe tells whether exec worked. A successful execve closes the child's write end and the
  // parent reads end of file; a failed step writes a ChildFailure first.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) fail("pipe2: " + errnoText(errno));

  // Taken before the fork so that the child can later tell whether its parent is still the same
  // process.
  const pid_t parent = ::getpid();
  const gid_t gid = options.gid.value_or(0);
  const uid_t uid = options.uid.value_or(0);
  const bool setGid = options.gid.has_value(), setUid = options.uid.has_value();
  const char* workDir = options.workDir.empty() ? nullptr : options.workDir.c_str();

  pid_t pid = ::fork();
  if (pid < 0) fail("fork: " + errnoText(errno));
  if (pid == 0) {
    const int w = report[1];
    // A process group of its own lets killGroup and the destructor also reach processes the
    // program starts, as long as they stay in the group.
    if (::setpgid(0, 0) != 0) childFail(w, 0);
    // Blocked and ignored signals survive execve, so without this reset the program could start
    // deaf to a SIGTERM that the test process blocks.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s)
      if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    int nul = ::open("/dev/null", O_RDONLY);
    if (nul < 0) childFail(w, 2);
    if (::dup2(nul, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) childFail(w, 1);
    // The flag is cleared in the child's own descriptor table. In the parent these descriptors
    // stay close-on-exec and do not leak into other children.
    for (int fd : options.inheritFds) {
      int flags = ::fcntl(fd, F_GETFD);
      if (flags < 0 || ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) < 0) childFail(w, 3);
    }
    // The groups must change before the user: once the child has given up root it may no longer
    // set them. The supplementary list shrinks to this one group.
    if (setGid) {
      if (::setgroups(1, &gid) != 0) childFail(w, 4);
      if (::setresgid(gid, gid, gid) != 0) childFail(w, 5);
    }
    if (setUid && ::setresuid(uid, uid, uid) != 0) childFail(w, 6);
    // After the credential change: changing them clears the death signal.
    if (options.dieWithParent) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFail(w, 7);
      // If the parent died before prctl took effect, no death signal will ever come; a changed
      // parent id reveals that.
      if (::getppid() != parent) ::_exit(127);
    }
    // Runs with the new user's rights, so that user must be able to enter the folder. A program
    // path that is relative and contains a slash is resolved from here, not from the parent's
    // folder.
    if (workDir && ::chdir(workDir) != 0) childFail(w, 8);
    ::execve(program.c_str(), args.data(), envp.data());
    // Reached only when execve has returned, which it does only on failure.
    childFail(w, 9);
  }

  pid_ = pid;
  ::setpgid(pid, pid);  // also here, so the group exists before we return
  ::close(report[1]);
  ::close(outFd);
  ::close(errFd);
  // The write end had to be closed above: while the parent held a copy, the read below would never
  // see end of file after a successful exec.
  ChildFailure f{};
  ssize_t n;
  do n = ::read(report[0], &f, sizeof f);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // A full record means the child failed before exec. The destructor does not run for an object
  // whose constructor throws, so the child is reaped and the temporary files are deleted here.
  if (n == static_cast<ssize_t>(sizeof f)) {
    int st;
    ::waitpid(pid, &st, 0);
    reaped_ = true;
    for (auto& t : tempFiles_) ::unlink(t.c_str());
    fail("cannot run " + program + ": " + kChildSteps[f.step] + ": " + errnoText(f.err));
  }
}

// Kills the group even when the program has already ended, since poll leaves it unreaped; that
// also ends helpers it left running in its group.
Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    // The leader is not reaped yet (at worst a zombie), so its group id
    // still belongs to it and nothing else can be hit by this.
    ::kill(-pid_, SIGKILL);
    int st;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  for (auto& t : tempFiles_) ::unlink(t.c_str());
}

// Learns how the child ended without reaping it: WNOWAIT leaves it a zombie, so its pid cannot be
// given to another process while signal, killGroup or the destructor may still use it. Once
// status_ is set, the system is not asked again.
bool Process::poll() {
  if (status_) return true;
  siginfo_t info{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  while (r < 0 && errno == EINTR);
  if (r < 0) fail("waitid: " + errnoText(errno));
  // With WNOHANG, waitid also succeeds when nothing has ended; si_pid then keeps the zero that
  // info was initialised with.
  if (info.si_pid != pid_) return false;
  // Rebuilds the status word that the W... macros take apart. Exit code 3 becomes 0x300, death by
  // signal 9 becomes 9, and signal 11 with a core dump becomes 0x8b.
  switch (info.si_code) {
    case CLD_EXITED: status_ = (info.si_status & 0xff) << 8; break;
    case CLD_KILLED: status_ = info.si_status & 0x7f; break;
    case CLD_DUMPED: status_ = (info.si_status & 0x7f) | 0x80; break;
    default: return false;
  }
  return true;
}

// An empty result means the time ran out; the process is left running.
std::optional<int> Process::wait(Millis timeout) {
  waitUntil([this] { return poll(); }, timeout, Millis(10));
  return status_;
}

bool Process::running() { return !poll(); }

// Works from the status the last poll, wait or running call stored and does not look itself. Empty
// while no end has been seen, and also when a signal ended the process.
std::optional<int> Process::exitCode() const {
  if (status_ && WIFEXITED(*status_)) return WEXITSTATUS(*status_);
  return std::nullopt;
}

std::optional<int> Process::termSignal() const {
  if (status_ && WIFSIGNALED(*status_)) return WTERMSIG(*status_);
  return std::nullopt;
}

// Also relies on the stored status, so a process that has ended says "running" until it is polled.
std::string Process::describeStatus() const {
  if (!status_) return "running";
  if (auto c = exitCode()) return "exit " + std::to_string(*c);
  if (auto s = termSignal()) {
    const char* name = ::strsignal(*s);
    return "signal " + std::to_string(*s) + " (" + (name ? name : "?") + ")" +
           (WCOREDUMP(*status_) ? ", core dumped" : "");
  }
  return "status " + std::to_string(*status_);
}

void Process::terminate() { signal(SIGTERM); }

// Reaches the started process only, not the rest of its group. Sending to one that has ended but
// is not reaped does nothing.
void Process::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// A negative pid addresses the whole group. The leader stays a zombie until the destructor reaps
// it.
void Process::killGroup() {
  if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

// Reads the file anew at each call, so it also works while the program runs and then gives what
// has been written so far.
std::string Process::stdoutText() const { return readWholeFile(stdoutPath_); }
std::string Process::stderrText() const { return readWholeFile(stderrPath_); }

// ---------------------------------------------------------------------------
// XvfbServer

namespace {

bool pathExists(const std::string& p) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as present too.
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

// Returns with a server that has accepted a connection, or throws. A number already in use costs
// one of the 40 attempts; a failure to run Xvfb at all is thrown at once and not retried.
XvfbServer::XvfbServer(int width, int height, int depth, std::vector<std::string> extraArgs) {
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // A random display number well away from the low ones (:0, :1, :99, ...)
  // that other tools and scripts on a shared machine assume, so that nothing
  // meant for another server ever reaches ours. Xvfb's lock file and socket
  // decide who owns a number; on a clash it exits and we pick again.
  std::random_device seed;
  std::mt19937 rng(seed() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pick(200, 58999);
  std::string lastLog;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int n = pick(rng);
    const std::string num = std::to_string(n);
    // Only spares a start that would fail anyway. Another server can still take the number after
    // this test, which is then handled as a clash below.
    if (pathExists("/tmp/.X" + num + "-lock") || pathExists("/tmp/.X11-unix/X" + num)) continue;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2: " + errnoText(errno));
    ProcessOptions o;
    // The write end was made close-on-exec; listing it here keeps it open in Xvfb under the same
    // number that -displayfd names.
    o.inheritFds = {fds[1]};
    try {
      // -displayfd: Xvfb writes the number there once it accepts connections.
      // -noreset: it keeps its state when the last client leaves, so a test
      // that connects, disconnects and connects again sees the same server.
      std::vector<std::string> argv{"Xvfb", ":" + num, "-displayfd", std::to_string(fds[1]),
                                    "-screen", "0", screen, "-nolisten", "tcp", "-ac",
                                    "-noreset"};
      argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
      process_ = std::make_unique<Process>(argv, o);
    } catch (...) {
      ::close(fds[0]);
      ::close(fds[1]);
      throw;
    }
    ::close(fds[1]);

    // "N\n" when ready; EOF when it gave up (the number was taken).
    std::string got;
    const auto deadline = Clock::now() + scaled(Millis(30000));
    while (got.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd pfd{fds[0], POLLIN, 0};
      int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000)));
      // Zero is a slice of at most one second gone by, negative an interrupted call; both go back
      // to the deadline test.
      if (r <= 0) continue;
      char buf[32];
      ssize_t k = ::read(fds[0], buf, sizeof buf);
      // End of file can arrive because this process has closed its own write end, so the pipe
      // closes when Xvfb exits.
      if (k <= 0) break;
      got.append(buf, static_cast<size_t>(k));
    }
    ::close(fds[0]);
    if (got.find('\n') != std::string::npos) {
      number_ = std::atoi(got.c_str());
      display_ = ":" + std::to_string(number_);
      break;
    }
    // Without a number Xvfb should be about to exit. One that still runs after the wait is not a
    // clash, so it is reported instead of trying another number.
    if (!process_->wait(Millis(5000)))
      fail("Xvfb :" + num + " neither started nor gave up in time: " + process_->stderrText());
    // Must be read before the reset, which deletes the temporary file holding it.
    lastLog = process_->stderrText();
    process_.reset();
  }
  if (!process_) fail("could not start Xvfb on a free display; last attempt said: " + lastLog);

  // It listens already; make sure it also answers.
  bool ok = waitUntil(
      [&] {
        Display* d = XOpenDisplay(display_.c_str());
        if (!d) return false;
        XCloseDisplay(d);
        return true;
      },
      Millis(30000), Millis(50));
  if (!ok) fail("Xvfb on " + display_ + " accepts no connection: " + process_->stderrText());
}

XvfbServer::~XvfbServer() { stop(); }

// True when no server is left running: none was started, or it ended in time after SIGTERM.
// process_ is kept, so its output stays readable and a second call does no harm.
bool XvfbServer::stop() {
  if (!process_) return true;
  // ~Process sends SIGKILL to the group if it is still there after this.
  process_->terminate();
  return process_->wait(Millis(5000)).has_value();
}

// ---------------------------------------------------------------------------
// Images

std::string toString(const Rect& r) {
  // X geometry form. A negative offset brings its own minus sign, so x 10, y -5, width 640, height
  // 480 gives "640x480+10-5".
  return std::to_string(r.width) + "x" + std::to_string(r.height) + (r.x < 0 ? "" : "+") +
         std::to_string(r.x) + (r.y < 0 ? "" : "+") + std::to_string(r.y);
}

// A pixel counts by its strongest channel, strictly above the threshold: at 40, (0, 41, 0) counts
// and (40, 40, 40) does not.
long Image::countBrighter(int threshold) const {
  long n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) > threshold) ++n;
  return n;
}

std::optional<Rect> Image::brightBounds(int threshold) const {
  // Starts with an inside-out box that any bright pixel corrects; x1 still at -1 at the end means
  // there was none.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = at(x, y);
      if (std::max({p[0], p[1], p[2]}) > threshold) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) return std::nullopt;
  // Both edges are inclusive, hence the + 1: bright columns 3 to 7 make a width of 5.
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

double Image::fractionDiffering(const Image& other, int tolerance) const {
  // Images of different size count as wholly different, without comparing pixels. Two empty ones
  // of equal size count as equal, which also avoids dividing by zero.
  if (width != other.width || height != other.height) return 1.0;
  if (empty()) return 0.0;
  long n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(rgb[i + c]) - int(other.rgb[i + c])) > tolerance) {
        // One channel beyond the tolerance is enough; the break keeps a pixel from being counted
        // up to three times.
        ++n;
        break;
      }
  return double(n) / (double(width) * height);
}

void Image::writePng(const std::string& path) const {
  // libpng gets only a pointer and a row length, so the buffer must hold exactly width x height x
  // 3 bytes, or it would read past the end.
  if (empty() || rgb.size() != size_t(width) * height * 3)
    fail("writePng " + path + ": empty or inconsistent image");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), width * 3, nullptr))
    fail("writePng " + path + ": " + img.message);
}

Image Image::readPng(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str()))
    fail("readPng " + path + ": " + img.message);
  // Set between the two libpng calls: the first fills in the file's own format, and this makes the
  // second convert any PNG to 8-bit RGB. PNG_IMAGE_SIZE depends on it as well.
  img.format = PNG_FORMAT_RGB;
  Image out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    fail("readPng " + path + ": " + msg);
  }
  return out;
}

// ---------------------------------------------------------------------------
// XDisplay

namespace {

// What Xlib's handlers have seen on one connection. `dead` is never taken back while the entry
// exists.
struct ErrorState {
  int count = 0;
  int lastCode = 0;
  bool dead = false;
};
std::mutex gErrorsMutex;
// Guarded by gErrorsMutex. The XDisplay destructor removes its entry, so a later connection that
// gets the same address starts from zero.
std::map<Display*, ErrorState> gErrors;

// Takes the place of Xlib's default handler, which would end the process. That lets queries here
// run into a window that has just vanished: the call reports failure and the error is merely
// counted.
int onXError(Display* d, XErrorEvent* e) {
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  auto& s = gErrors[d];
  ++s.count;
  s.lastCode = e->error_code;
  return 0;
}

int onXIOError(Display*) { return 0; }  // the exit handler below decides

void onXIOErrorExit(Display* d, void*) {
  // The server went away. Keep the test process alive; the next call on
  // this connection throws instead.
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  gErrors[d].dead = true;
}

// These two handlers hold for the whole process, not for one connection, so one installation
// serves every XDisplay.
void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
  });
}

uint8_t channel(unsigned long pixel, unsigned long mask) {
  // An absent channel reads as 0; __builtin_ctzl is undefined for 0.
  if (!mask) return 0;
  int shift = __builtin_ctzl(mask);
  int bits = __builtin_popcountl(mask);
  unsigned long v = (pixel & mask) >> shift;
  unsigned long maxv = (bits >= 64) ? ~0UL : ((1UL << bits) - 1);
  // Scales to 0..255 with rounding. With mask 0xf800 there are 5 bits and maxv is 31, so the value
  // 16 gives (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>(bits == 8 ? v : (v * 255 + maxv / 2) / maxv);
}

// Latin-1 codes equal the first 256 Unicode code points, so two bytes are the most one character
// needs: 0xE9 becomes 0xC3 0xA9.
std::string latin1ToUtf8(const unsigned char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

}  // namespace

struct XDisplay::Impl {
  Display* dpy = nullptr;
  Window root = 0;
  // Atom numbers are given out by the server, so they are fetched anew for each connection, once,
  // in the constructor.
  Atom netWmName, utf8String, netWmPid, wmProtocols, wmDeleteWindow, wmState, netWmState,
      netWmStateHidden, compoundText;

  bool dead() {
    std::lock_guard<std::mutex> lock(gErrorsMutex);
    return gErrors[dpy].dead;
  }
  // Called before requests so that none goes out on a lost connection, and after some of them so
  // that a loss in between is not taken for an answer.
  void check() {
    if (dead()) fail("the X server connection is lost");
  }
};

XDisplay::XDisplay(const std::string& name, Millis timeout) : impl_(std::make_unique<Impl>()) {
  // Installed before the connection opens, so that no error on it can reach Xlib's defaults.
  installHandlers();
  const std::string shown = name.empty() ? (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                                         : name;
  // Tries again until the timeout, so the server may still be starting up.
  waitUntil(
      [&] {
        // A null name makes Xlib take the display from DISPLAY.
        impl_->dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        return impl_->dpy != nullptr;
      },
      timeout, Millis(50));
  if (!impl_->dpy) fail("cannot open X display '" + shown + "'");
  Display* d = impl_->dpy;
  XSetIOErrorExitHandler(d, onXIOErrorExit, nullptr);
  impl_->root = DefaultRootWindow(d);
  // False asks the server to create an atom it does not know yet, so these are valid even if no
  // program has used the names before.
  impl_->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  impl_->utf8String = XInternAtom(d, "UTF8_STRING", False);
  impl_->netWmPid = XInternAtom(d, "_NET_WM_PID", False);
  impl_->wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  impl_->wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  impl_->wmState = XInternAtom(d, "WM_STATE", False);
  impl_->netWmState = XInternAtom(d, "_NET_WM_STATE", False);
  impl_->netWmStateHidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
  impl_->compoundText = XInternAtom(d, "COMPOUND_TEXT", False);
  int ev, er;
  if (!XFixesQueryExtension(d, &ev, &er)) fail("the X server has no XFIXES extension");
  // The extension requires a client to announce the version it speaks before its other requests;
  // the cursor image needs this.
  int major = 4, minor = 0;
  XFixesQueryVersion(d, &major, &minor);
}

XDisplay::~XDisplay() {
  if (!impl_ || !impl_->dpy) return;
  // On a lost connection XCloseDisplay would only hit the dead socket again.
  if (!impl_->dead()) XCloseDisplay(impl_->dpy);
  // Locked only after XCloseDisplay, which can still deliver errors to onXError, and that takes
  // the same mutex. The entry goes last because such an error would create it again.
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  gErrors.erase(impl_->dpy);
}

void* XDisplay::raw() const { return impl_->dpy; }
WindowId XDisplay::root() const { return impl_->root; }
int XDisplay::screenWidth() const { return DisplayWidth(impl_->dpy, DefaultScreen(impl_->dpy)); }
int XDisplay::screenHeight() const {
  return DisplayHeight(impl_->dpy, DefaultScreen(impl_->dpy));
}

// XSync waits until the server has dealt with all earlier requests, so their errors are counted
// when this returns. False keeps queued events.
void XDisplay::sync() {
  impl_->check();
  XSync(impl_->dpy, False);
  impl_->check();
}

void XDisplay::allowLocalUser(uid_t uid) {
  impl_->check();
  char type[] = "localuser";
  std::string name = std::to_string(uid);
  if (const passwd* pw = ::getpwuid(uid)) name = pw->pw_name;
  // The lengths are given explicitly and leave out the terminating zero, hence the - 1.
  XServerInterpretedAddress address{int(sizeof type - 1), int(name.size()), type, name.data()};
  XHostAddress host{FamilyServerInterpreted, int(sizeof address), reinterpret_cast<char*>(&address)};
  XAddHost(impl_->dpy, &host);
  sync();
}

int XDisplay::takeErrors(int* lastCode) {
  // Brings in errors still under way. It must come before the lock, because onXError takes the
  // same mutex.
  XSync(impl_->dpy, False);
  std::lock_guard<std::mutex> lock(gErrorsMutex);
  auto& s = gErrors[impl_->dpy];
  int n = s.count;
  if (lastCode) *lastCode = s.lastCode;
  // Only the count starts again. The code stays, so *lastCode means something new only when the
  // result is above 0.
  s.count = 0;
  return n;
}

std::vector<WindowId> XDisplay::allWindows() {
  impl_->check();
  std::vector<WindowId> out;
  // Goes depth first, each window before its children; the root itself is not listed. It is a
  // std::function so that the lambda can call itself by name.
  std::function<void(Window)> walk = [&](Window w) {
    Window rootRet, parent, *children = nullptr;
    unsigned int n = 0;
    // A window destroyed during the walk fails here and is left without children; its error is
    // counted like any other.
    if (!XQueryTree(impl_->dpy, w, &rootRet, &parent, &children, &n)) return;
    std::vector<Window> kids(children, children + n);
    if (children) XFree(children);
    for (Window c : kids) {
      out.push_back(c);
      walk(c);
    }
  };
  walk(impl_->root);
  impl_->check();
  return out;
}

// Asking about a destroyed window raises an X error, so a false result also shows up in
// takeErrors.
bool XDisplay::exists(WindowId w) {
  impl_->check();
  XWindowAttributes a;
  return XGetWindowAttributes(impl_->dpy, w, &a) != 0;
}

bool XDisplay::isMapped(WindowId w) {
  impl_->check();
  XWindowAttributes a;
  if (!XGetWindowAttributes(impl_->dpy, w, &a)) return false;
  // IsViewable also requires every ancestor to be mapped; a mapped window inside an unmapped one
  // gives false.
  return a.map_state == IsViewable;
}

// Prefers _NET_WM_NAME, taken as UTF-8, and falls back to WM_NAME, converted to UTF-8 according to
// its encoding. No title and no such window both give an empty string.
std::string XDisplay::title(WindowId w) {
  impl_->check();
  Display* d = impl_->dpy;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, impl_->netWmName, 0, 65536, False, AnyPropertyType, &type,
                         &format, &n, &after, &data) == Success &&
      data) {
    std::string s;
    // Only byte-wise data can be text. A property of another format is freed and the search goes
    // on with WM_NAME.
    if (format == 8) s.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    if (format == 8) return s;
  }
  XTextProperty tp{};
  if (!XGetWMName(d, w, &tp) || !tp.value) return "";
  std::string s;
  if (tp.format == 8 && tp.encoding == XA_STRING) {
    s = latin1ToUtf8(tp.value, tp.nitems);
  } else if (tp.format == 8 && tp.encoding == impl_->utf8String) {
    s.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    // A result above Success is the number of characters that could not be converted; the list is
    // still valid then.
    if (Xutf8TextPropertyToTextList(d, &tp, &list, &count) >= Success && list) {
      for (int i = 0; i < count; ++i) s += list[i];
      XFreeStringList(list);
    }
  }
  XFree(tp.value);
  return s;
}

std::optional<long> XDisplay::pidOf(WindowId w) {
  impl_->check();
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(impl_->dpy, w, impl_->netWmPid, 0, 1, False, XA_CARDINAL, &type,
                         &format, &n, &after, &data) == Success &&
      data) {
    // Xlib delivers format 32 items as C longs, even where a long has 64 bits, so the data must be
    // read through a long pointer.
    if (format == 32 && n == 1) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

// Makes several separate queries, so a window that vanishes in between gives empty fields, not an
// exception.
WindowInfo XDisplay::info(WindowId w) {
  WindowInfo i;
  i.id = w;
  i.mapped = isMapped(w);
  i.title = title(w);
  i.pid = pidOf(w);
  XClassHint hint{};
  if (XGetClassHint(impl_->dpy, w, &hint)) {
    if (hint.res_name) i.wmInstance = hint.res_name;
    if (hint.res_class) i.wmClass = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return i;
}

std::vector<WindowInfo> XDisplay::findWindows(
    const std::function<bool(const WindowInfo&)>& pred, bool includeUnmapped) {
  std::vector<WindowInfo> out;
  for (WindowId w : allWindows()) {
    WindowInfo i = info(w);
    // pred sees unmapped windows only when includeUnmapped is set.
    if ((includeUnmapped || i.mapped) && pred(i)) out.push_back(std::move(i));
  }
  return out;
}

std::optional<WindowId> XDisplay::findWindowByTitle(const std::string& titleOrPrefix,
                                                    bool includeUnmapped) {
  auto found = findWindows(
      [&](const WindowInfo& i) { return i.title.rfind(titleOrPrefix, 0) == 0 && !i.title.empty(); },
      includeUnmapped);
  if (found.empty()) return std::nullopt;
  return found.front().id;
}

std::optional<WindowId> XDisplay::findWindowByPid(pid_t pid, bool includeUnmapped) {
  auto found = findWindows([&](const WindowInfo& i) { return i.pid && *i.pid == pid; },
                           includeUnmapped);
  if (found.empty()) return std::nullopt;
  // Of several windows with this pid the first in allWindows order is taken, so an outer window
  // comes before those inside it.
  return found.front().id;
}

std::optional<WindowId> XDisplay::waitForWindow(const std::string& titleOrPrefix, Millis timeout,
                                                bool includeUnmapped) {
  std::optional<WindowId> w;
  // The search stores its result in w as it tests it, so after a timeout w holds the empty result
  // of the last try.
  waitUntil([&] { return (w = findWindowByTitle(titleOrPrefix, includeUnmapped)).has_value(); },
            timeout, Millis(50));
  return w;
}

std::optional<WindowId> XDisplay::waitForWindow(
    const std::function<bool(const WindowInfo&)>& pred, Millis timeout, bool includeUnmapped) {
  std::optional<WindowId> w;
  waitUntil(
      [&] {
        auto found = findWindows(pred, includeUnmapped);
        if (!found.empty()) w = found.front().id;
        return w.has_value();
      },
      timeout, Millis(50));
  return w;
}

// Lists the direct children of the root only. Under a window manager that wraps windows in frames
// these are the frames, with the programs' windows further down.
std::vector<std::string> XDisplay::listTopLevelTitles() {
  impl_->check();
  std::vector<std::string> out;
  Window rootRet, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(impl_->dpy, impl_->root, &rootRet, &parent, &children, &n)) return out;
  std::vector<Window> kids(children, children + n);
  if (children) XFree(children);
  for (Window w : kids) {
    WindowInfo i = info(w);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
    std::string line = std::string(id) + (i.mapped ? " mapped " : " unmapped ");
    if (auto g = geometry(w)) line += toString(*g);
    if (i.pid) line += " pid " + std::to_string(*i.pid);
    if (!i.wmInstance.empty()) line += " class " + i.wmInstance + "/" + i.wmClass;
    line += " \"" + i.title + "\"";
    out.push_back(line);
  }
  return out;
}

std::optional<Rect> XDisplay::geometry(WindowId w) {
  impl_->check();
  XWindowAttributes a;
  if (!XGetWindowAttributes(impl_->dpy, w, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  // The attributes give a position relative to the parent, so the window's own corner is
  // translated to root coordinates. The size leaves out the border.
  if (!XTranslateCoordinates(impl_->dpy, w, impl_->root, 0, 0, &x, &y, &child))
    return std::nullopt;
  return Rect{x, y, a.width, a.height};
}

std::vector<std::string> XDisplay::protocols(WindowId w) {
  impl_->check();
  std::vector<std::string> out;
  Atom* atoms = nullptr;
  int n = 0;
  if (XGetWMProtocols(impl_->dpy, w, &atoms, &n) && atoms) {
    for (int i = 0; i < n; ++i) {
      char* name = XGetAtomName(impl_->dpy, atoms[i]);
      if (name) {
        out.push_back(name);
        XFree(name);
      }
    }
    XFree(atoms);
  }
  return out;
}

std::optional<std::string> XDisplay::waitForTitle(
    WindowId w, const std::function<bool(const std::string&)>& pred, Millis timeout) {
  std::string last;
  // A window that does not exist yet, or no longer, just fails this try. `last` keeps the very
  // title that pred accepted.
  bool ok = waitUntil([&] { return exists(w) && pred(last = title(w)); }, timeout, Millis(50));
  if (!ok) return std::nullopt;
  return last;
}

// Sends the message a window manager sends for its close button. It is a request the program may
// refuse, and returning does not mean that the window has gone.
void XDisplay::closeLikeUser(WindowId w) {
  impl_->check();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = impl_->dpy;
  ev.xclient.window = w;
  ev.xclient.message_type = impl_->wmProtocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(impl_->wmDeleteWindow);
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window, whatever events
  // it has selected.
  XSendEvent(impl_->dpy, w, False, NoEventMask, &ev);
  sync();
}

void XDisplay::resize(WindowId w, int width, int height) {
  impl_->check();
  XResizeWindow(impl_->dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  sync();
}

void XDisplay::move(WindowId w, int x, int y) {
  impl_->check();
  XMoveWindow(impl_->dpy, w, x, y);
  sync();
}

// Does by hand what a window manager does to minimise a window. The state is written before the
// unmap, so a program that reacts to the unmapping already finds it.
void XDisplay::iconify(WindowId w) {
  impl_->check();
  // Format 32 data must be passed as longs. The second element is the icon window, here none.
  long state[2] = {IconicState, 0};
  XChangeProperty(impl_->dpy, w, impl_->wmState, impl_->wmState, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(state), 2);
  long hidden = static_cast<long>(impl_->netWmStateHidden);
  XChangeProperty(impl_->dpy, w, impl_->netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hidden), 1);
  XUnmapWindow(impl_->dpy, w);
  sync();
}

void XDisplay::map(WindowId w) {
  impl_->check();
  long state[2] = {NormalState, 0};
  XChangeProperty(impl_->dpy, w, impl_->wmState, impl_->wmState, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(state), 2);
  // Writing no elements empties the list, which drops every other state along with the hidden one.
  XChangeProperty(impl_->dpy, w, impl_->netWmState, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  XMapRaised(impl_->dpy, w);
  sync();
}

// Leaves the state properties alone, so the window is withdrawn from view without being marked as
// minimised, unlike iconify.
void XDisplay::unmap(WindowId w) {
  impl_->check();
  XUnmapWindow(impl_->dpy, w);
  sync();
}

CursorInfo XDisplay::cursorNow() {
  impl_->check();
  CursorInfo c;
  XFixesCursorImage* img = XFixesGetCursorImage(impl_->dpy);
  if (!img) fail("XFixesGetCursorImage failed");
  c.width = img->width;
  c.height = img->height;
  const long n = long(img->width) * img->height;
  for (long i = 0; i < n; ++i)
    if ((img->pixels[i] >> 24) & 0xff) ++c.visiblePixels;
  XFree(img);
  return c;
}

CursorInfo XDisplay::cursorOver(WindowId w) {
  auto g = geometry(w);
  if (!g) fail("cursorOver: no such window");
  // The server shows the cursor of whatever window lies under the pointer, so the pointer really
  // moves to the middle of this one and stays there.
  XWarpPointer(impl_->dpy, None, impl_->root, 0, 0, 0, 0, g->x + g->width / 2,
               g->y + g->height / 2);
  sync();
  return cursorNow();
}

bool XDisplay::cursorHiddenOver(WindowId w) { return cursorOver(w).visiblePixels == 0; }

void XDisplay::sendKey(WindowId w, unsigned long keysym) {
  impl_->check();
  // The code names a key, not a character, and the events carry no modifiers: the keysym of "A"
  // arrives as the same key without Shift.
  KeyCode code = XKeysymToKeycode(impl_->dpy, static_cast<KeySym>(keysym));
  if (code == 0) fail("no key code for keysym " + std::to_string(keysym));
  for (int type : {KeyPress, KeyRelease}) {
    XEvent ev{};
    XKeyEvent& k = ev.xkey;
    k.type = type;
    k.display = impl_->dpy;
    k.window = w;
    k.root = impl_->root;
    k.subwindow = None;
    k.time = CurrentTime;
    k.x = k.y = k.x_root = k.y_root = 1;
    k.state = 0;
    k.keycode = code;
    k.same_screen = True;
    // Sent events carry a flag that lets a program tell them from real keys. True passes the event
    // up to an ancestor if no client has selected it on w.
    XSendEvent(impl_->dpy, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  sync();
}

namespace {

// Packs the rows without padding, as Image expects. XGetPixel takes care of the depth and byte
// order, and the image's own masks say where each colour lies.
Image fromXImage(XImage* xi) {
  Image out;
  out.width = xi->width;
  out.height = xi->height;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  uint8_t* p = out.rgb.data();
  for (int y = 0; y < xi->height; ++y)
    for (int x = 0; x < xi->width; ++x) {
      unsigned long px = XGetPixel(xi, x, y);
      *p++ = channel(px, xi->red_mask);
      *p++ = channel(px, xi->green_mask);
      *p++ = channel(px, xi->blue_mask);
    }
  return out;
}

}  // namespace

Image XDisplay::captureRoot() {
  impl_->check();
  XImage* xi = XGetImage(impl_->dpy, impl_->root, 0, 0, unsigned(screenWidth()),
                         unsigned(screenHeight()), AllPlanes, ZPixmap);
  if (!xi) fail("XGetImage of the root window failed");
  Image out = fromXImage(xi);
  XDestroyImage(xi);
  return out;
}

Image XDisplay::capture(WindowId w) {
  auto g = geometry(w);
  if (!g) fail("capture: no such window");
  if (!isMapped(w)) fail("capture: the window is not mapped");
  // What the screen shows there: reading the root is independent of the
  // window's visual (SDL's GL windows are DirectColor) and never BadMatch.
  int x0 = std::max(0, g->x), y0 = std::max(0, g->y);
  // Cuts the window to the screen, because asking for an area outside the root is an error. A
  // window at x -10 with width 100 gives x0 = 0 and x1 = 90, so the image is 90 wide and starts at
  // the window's column 10. Windows lying on top appear in it too.
  int x1 = std::min(screenWidth(), g->x + g->width), y1 = std::min(screenHeight(), g->y + g->height);
  if (x1 <= x0 || y1 <= y0) fail("capture: the window is off screen at " + toString(*g));
  XImage* xi = XGetImage(impl_->dpy, impl_->root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                         AllPlanes, ZPixmap);
  if (!xi) {
    // A rootless X server (Xwayland) keeps no picture of the root: read
    // the window's own contents, the part of it on screen.
    xi = XGetImage(impl_->dpy, Window(w), x0 - g->x, y0 - g->y, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes,
                   ZPixmap);
  }
  if (!xi) fail("capture: XGetImage failed");
  Image out = fromXImage(xi);
  XDestroyImage(xi);
  return out;
}

// Returns the last picture whether or not pred accepted it, so after a timeout the caller has to
// test it again. capture throws for an unmapped or vanished window, which ends the wait at once.
Image XDisplay::waitForImage(WindowId w, const std::function<bool(const Image&)>& pred,
                             Millis timeout) {
  Image last;
  waitUntil([&] { return pred(last = capture(w)); }, timeout, Millis(100));
  return last;
}

}  // namespace tolvane::xh
