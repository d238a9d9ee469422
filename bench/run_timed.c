/* Runs a program and writes its wall time, peak resident set and processor time, as GNU
 * time does, but with the wall time to the microsecond (GNU time's %e has two decimals)
 * and without this program's own start in it: the clock runs from just before the fork to
 * the end of the wait.
 *
 * Usage: run_timed OUTPUT PROGRAM [ARGUMENT...]
 * OUTPUT gets one line: wall seconds, peak resident set in KiB, user seconds, system
 * seconds. The exit status is the program's, or 128 + the signal that ended it.
 *
 * A small program of its own rather than the bench's Python: a process's peak resident
 * set counts what it held before it started the program, and a forked Python holds tens
 * of MiB.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(struct timeval value) {
  return (double)value.tv_sec + (double)value.tv_usec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: run_timed OUTPUT PROGRAM [ARGUMENT...]\n");
    return 64;
  }
  FILE* output = fopen(argv[1], "w");
  if (!output) {
    perror(argv[1]);
    return 70;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 70;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 70;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  fprintf(output, "%.6f %ld %.6f %.6f\n", wall, usage.ru_maxrss, Seconds(usage.ru_utime),
          Seconds(usage.ru_stime));
  if (fclose(output) != 0) {
    perror(argv[1]);
    return 70;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
