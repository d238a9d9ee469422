// libgcrypt's start in a process whose descriptors are all in use: refused, and done at the
// next call once one is free, instead of libgcrypt's abort(). This program links the
// device's code alone (no load-time start) and starts nothing before its child is made.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "secure_bytes.h"

namespace ipk2qzt {
namespace {

TEST(CryptoStart, WaitsForAFreeDescriptorInsteadOfEndingTheProcess) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit low = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(10);
    int last = -1;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) last = fd;
    if (errno != EMFILE || last < 0) _exit(11);
    if (EnsureCryptoReady()) _exit(12);  // libgcrypt would have aborted here
    close(last);
    if (!EnsureCryptoReady()) _exit(13);
    SecureBytes secret(32);  // libgcrypt's secure memory works
    _exit(secret.ok() && secret.data() != nullptr ? 0 : 14);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ipk2qzt
