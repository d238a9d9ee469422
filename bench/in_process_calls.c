/* Many calls of each operation in one process: what the library itself costs per call on a
 * small file, without a process's start, its loading of libraries and its opening of an
 * installation around every call, as a host that keeps the library loaded sees it.
 *
 * Usage: in_process_calls INSTALLATION SOURCE CALLS
 *
 * It loads INSTALLATION/libtavelin.so with dlopen (the way a host does; it links nothing
 * of the system), makes the two containers the decrypting operations open with one
 * untimed call each, then calls each operation CALLS times, each call writing a target
 * that does not exist (removed, untimed, after the call), and times every call alone.
 * A copy of the source under a new name, done the same number of times, is the floor.
 * One line per row, tab-separated: the row, the calls, the seconds of all calls, and the
 * minor page faults of all calls.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

typedef int32_t (*Operation)(const uint16_t* source, const uint16_t* target);

enum { kPathUnits = 4096 };

/* The path as UTF-16, NUL-terminated; the bench's paths are ASCII. */
static int Utf16(const char* path, uint16_t* out) {
  size_t i = 0;
  for (; path[i]; ++i) {
    if (i + 1 >= kPathUnits || (unsigned char)path[i] > 0x7f) return 0;
    out[i] = (unsigned char)path[i];
  }
  out[i] = 0;
  return 1;
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static long MinorFaults(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

/* Copies source to a new file at target, as a host would copy a file under a new name. */
static int CopyFile(const char* source, const char* target) {
  static char buffer[1 << 16];
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  const int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  int ok = out >= 0;
  for (ssize_t got; ok && (got = read(in, buffer, sizeof buffer)) != 0;) {
    ok = got > 0 && write(out, buffer, (size_t)got) == got;
  }
  if (out >= 0 && close(out) != 0) ok = 0;
  close(in);
  return ok;
}

/* Whether two files hold the same bytes. */
static int SameBytes(const char* a, const char* b) {
  static char bufferA[1 << 16], bufferB[1 << 16];
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa && fb;
  while (same) {
    const size_t gotA = fread(bufferA, 1, sizeof bufferA, fa);
    const size_t gotB = fread(bufferB, 1, sizeof bufferB, fb);
    same = gotA == gotB && memcmp(bufferA, bufferB, gotA) == 0;
    if (gotA == 0) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

struct Row {
  const char* name;
  const char* symbol;
  const char* source; /* the source file, or the container it opens */
  int equalsSource;   /* what it writes must be the source byte for byte */
};

int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[3]) < 1) {
    fprintf(stderr, "usage: in_process_calls INSTALLATION SOURCE CALLS\n");
    return 64;
  }
  const int calls = atoi(argv[3]);
  char library[kPathUnits];
  snprintf(library, sizeof library, "%s/libtavelin.so", argv[1]);
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "in_process_calls: %s\n", dlerror());
    return 1;
  }

  char exportContainer[kPathUnits], importContainer[kPathUnits], target[kPathUnits];
  snprintf(exportContainer, sizeof exportContainer, "%s.calls-export.tvl", argv[2]);
  snprintf(importContainer, sizeof importContainer, "%s.calls-import.tvl", argv[2]);
  snprintf(target, sizeof target, "%s.calls-target", argv[2]);
  const struct Row rows[] = {
      {"export-encrypt", "DataEncrypt_Export", argv[2], 0},
      {"export-decrypt", "DataDecrypt_Export", exportContainer, 1},
      {"import-encrypt", "DataEncrypt_Import", argv[2], 0},
      {"import-decrypt", "DataDecrypt_Import", importContainer, 1},
      {"copy", NULL, argv[2], 1},
  };
  static uint16_t source16[kPathUnits], target16[kPathUnits], container16[kPathUnits];
  if (!Utf16(argv[2], source16) || !Utf16(target, target16)) {
    fprintf(stderr, "in_process_calls: the paths must be ASCII and shorter\n");
    return 64;
  }

  /* The containers the decrypting rows open, made untimed. */
  const char* makers[][2] = {{"DataEncrypt_Export", exportContainer},
                             {"DataEncrypt_Import", importContainer}};
  for (size_t i = 0; i < 2; ++i) {
    Operation make = (Operation)dlsym(handle, makers[i][0]);
    unlink(makers[i][1]);
    if (!make || !Utf16(makers[i][1], container16) || make(source16, container16) != 0) {
      fprintf(stderr, "in_process_calls: %s could not make %s\n", makers[i][0], makers[i][1]);
      return 1;
    }
  }

  int status = 0;
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    Operation operation = rows[r].symbol ? (Operation)dlsym(handle, rows[r].symbol) : NULL;
    static uint16_t from16[kPathUnits];
    if ((rows[r].symbol && !operation) || !Utf16(rows[r].source, from16)) {
      fprintf(stderr, "in_process_calls: %s is not there\n", rows[r].name);
      return 1;
    }
    double seconds = 0;
    long faults = 0;
    for (int call = 0; call < calls; ++call) {
      unlink(target);
      const long faultsBefore = MinorFaults();
      const double start = Now();
      const int ok = operation ? operation(from16, target16) == 0 : CopyFile(rows[r].source, target);
      seconds += Now() - start;
      faults += MinorFaults() - faultsBefore;
      if (!ok) {
        fprintf(stderr, "in_process_calls: %s failed on call %d\n", rows[r].name, call + 1);
        status = 1;
        break;
      }
    }
    /* The last target of each such row is compared. */
    if (status == 0 && rows[r].equalsSource && !SameBytes(argv[2], target)) {
      fprintf(stderr, "in_process_calls: %s wrote a target that is not the source\n",
              rows[r].name);
      status = 1;
    }
    unlink(target);
    if (status != 0) break;
    printf("%s\t%d\t%.6f\t%ld\n", rows[r].name, calls, seconds, faults);
  }
  unlink(exportContainer);
  unlink(importContainer);
  return status;
}
