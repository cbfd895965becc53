// vostrel-peak-memory REPORT PROGRAM [ARGS...]: runs PROGRAM and writes its
// peak resident memory in KiB (ru_maxrss) to the file REPORT; exits with its
// status.
//
// Why a program of its own: a process inherits the peak of the process it
// was forked from, even across exec, so a child of the benchmark (which holds
// tens of MiB of test data) would report the benchmark's memory, not its own.
// Forked from this small program instead, it reports only what it used.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 127;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 127;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 127;
  std::fprintf(report, "%ld\n", usage.ru_maxrss);
  std::fclose(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
