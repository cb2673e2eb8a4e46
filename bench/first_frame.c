/* The start-up bench's timer (bench/startup.cpp), preloaded into a program
 * and into its bare twin alike: the moment each step of the start begins
 * and ends, up to the end of the first SDL_GL_SwapWindow, the first frame.
 * It stands in front of SDL's calls (LD_PRELOAD), so neither program is
 * changed for it.
 *
 * Writes one line a step, "NAME BEGIN_NS END_NS" in CLOCK_MONOTONIC
 * nanoseconds, to the file named by TOLVANE_FIRST_FRAME_LOG, once the
 * first frame is swapped; the time the main thread spent until then in
 * pthread_join and in sleeps (SDL_Delay, nanosleep, usleep) as
 * "join 0 NS" and "sleep 0 NS". A bench tool, never part of a program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

static int64_t Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

#define MAX_STEPS 32
static struct {
  const char* name;
  int64_t begin, end;
} steps[MAX_STEPS];
static int stepCount;
static int done;
static int64_t joinNs, sleepNs;
static pthread_t mainThread;

__attribute__((constructor)) static void Begin(void) { mainThread = pthread_self(); }

static int OnMain(void) { return !done && pthread_equal(pthread_self(), mainThread); }

static void Note(const char* name, int64_t begin, int64_t end) {
  if (!done && stepCount < MAX_STEPS) {
    steps[stepCount].name = name;
    steps[stepCount].begin = begin;
    steps[stepCount].end = end;
    ++stepCount;
  }
}

static void Write(void) {
  const char* path = getenv("TOLVANE_FIRST_FRAME_LOG");
  done = 1;
  if (path == NULL) return;
  FILE* f = fopen(path, "w");
  if (f == NULL) return;
  for (int i = 0; i < stepCount; ++i)
    fprintf(f, "%s %lld %lld\n", steps[i].name, (long long)steps[i].begin, (long long)steps[i].end);
  fprintf(f, "join 0 %lld\nsleep 0 %lld\n", (long long)joinNs, (long long)sleepNs);
  fclose(f);
}

static void* Next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    fprintf(stderr, "first_frame: no %s\n", name);
    abort();
  }
  return f;
}

int SDL_Init(uint32_t flags) {
  static int (*real)(uint32_t);
  if (!real) real = (int (*)(uint32_t))Next("SDL_Init");
  const int64_t begin = Now();
  const int r = real(flags);
  Note("SDL_Init", begin, Now());
  return r;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
  static SDL_Window* (*real)(const char*, int, int, int, int, uint32_t);
  if (!real) real = (SDL_Window * (*)(const char*, int, int, int, int, uint32_t)) Next("SDL_CreateWindow");
  const int64_t begin = Now();
  SDL_Window* r = real(title, x, y, w, h, flags);
  Note("SDL_CreateWindow", begin, Now());
  return r;
}

void* SDL_GL_CreateContext(SDL_Window* window) {
  static void* (*real)(SDL_Window*);
  if (!real) real = (void* (*)(SDL_Window*))Next("SDL_GL_CreateContext");
  const int64_t begin = Now();
  void* r = real(window);
  Note("SDL_GL_CreateContext", begin, Now());
  return r;
}

void SDL_ShowWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*);
  if (!real) real = (void (*)(SDL_Window*))Next("SDL_ShowWindow");
  const int64_t begin = Now();
  real(window);
  Note("SDL_ShowWindow", begin, Now());
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  static void (*real)(SDL_Window*);
  if (!real) real = (void (*)(SDL_Window*))Next("SDL_GL_SwapWindow");
  const int64_t begin = Now();
  real(window);
  if (OnMain()) {
    Note("first_swap", begin, Now());
    Write();
  }
}

void SDL_Delay(uint32_t ms) {
  static void (*real)(uint32_t);
  if (!real) real = (void (*)(uint32_t))Next("SDL_Delay");
  const int64_t begin = Now();
  real(ms);
  if (OnMain()) sleepNs += Now() - begin;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (!real) real = (int (*)(const struct timespec*, struct timespec*))Next("nanosleep");
  const int64_t begin = Now();
  const int r = real(request, remaining);
  if (OnMain()) sleepNs += Now() - begin;
  return r;
}

int usleep(useconds_t us) {
  static int (*real)(useconds_t);
  if (!real) real = (int (*)(useconds_t))Next("usleep");
  const int64_t begin = Now();
  const int r = real(us);
  if (OnMain()) sleepNs += Now() - begin;
  return r;
}

int pthread_join(pthread_t thread, void** result) {
  static int (*real)(pthread_t, void**);
  if (!real) real = (int (*)(pthread_t, void**))Next("pthread_join");
  const int64_t begin = Now();
  const int r = real(thread, result);
  if (OnMain()) joinNs += Now() - begin;
  return r;
}
