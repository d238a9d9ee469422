// What only POSIX gives a key device's caller: a FIFO in a key file's place, and a process
// whose file descriptors are all in use. Through the built library, as the system calls it.
// Nothing here may start libgcrypt in this process before the descriptor test's child is
// made (the FIFO cases fail before any cryptography), so that the child shows what the
// library's load did.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "support/common.h"

namespace ipk2qzt {
namespace {

namespace fs = std::filesystem;
using tavelin::testing::ScratchFolder;

// Runs `body` in a child process and returns its exit status, or 128 + the signal that
// ended it.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Takes every free descriptor (under a low limit, so that it is quick); returns the last.
int ExhaustDescriptors() {
  const rlimit low = {64, 64};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) return -1;
  int last = -1;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) last = fd;
  return errno == EMFILE ? last : -1;
}

TEST(KeyDeviceDescriptors, AProcessOutOfDescriptorsGetsCodesNotAnAbort) {
  ScratchFolder folder("device-descriptors");
  // A file that is there: with no descriptor free, it is reported as one that can't be opened.
  const std::string pks = (folder.Path() / "p.pks").string();
  std::FILE* file = std::fopen(pks.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not read\n", file);
  std::fclose(file);
  const int status = InChild([&] {
    if (ExhaustDescriptors() < 0) return 10;
    // libgcrypt is needed, and started already when the library loaded.
    const uint8_t key[32] = {}, plain[5] = {'p', 'l', 'a', 'i', 'n'};
    uint8_t out[32];
    uint32_t length = sizeof out;
    if (Sym_Encrypt("AES-128-ECB", plain, 5, key, 32, out, &length) != IPK_OK) return 11;
    // A key file can't be opened now: reported as such.
    uint8_t block[200];
    uint32_t blockLength = sizeof block;
    if (IPK_Encrypt_Data(pks.c_str(), nullptr, 0, key, 32, block, &blockLength) !=
        IPK_ERR_FILE_MISSING) {
      return 12;
    }
    if (DevOpen(3, pks.c_str()) != IPK_ERR_FILE_MISSING) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0) << "134 is SIGABRT";
}

TEST(KeyDeviceFifo, AFifoInAKeyFilesPlaceIsRefusedWithoutWaiting) {
  ScratchFolder folder("device-fifo");
  const std::string fifo = (folder.Path() / "fifo.vkd").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever comes: a reader that waited would hang the test until its timeout.
  EXPECT_EQ(DevOpen(3, fifo.c_str()), IPK_ERR_FILE_UNREADABLE);
  const uint8_t key[32] = {};
  uint8_t block[200], signature[64] = {};
  uint32_t length = sizeof block;
  EXPECT_EQ(IPK_Encrypt_Data(fifo.c_str(), nullptr, 0, key, 32, block, &length),
            IPK_ERR_FILE_UNREADABLE);
  EXPECT_EQ(IPK_Verify_Data(fifo.c_str(), key, 32, signature, 64), IPK_ERR_FILE_UNREADABLE);
  // A character device, which reads for ever, is refused the same way.
  EXPECT_EQ(DevOpen(3, "/dev/zero"), IPK_ERR_FILE_UNREADABLE);
}

}  // namespace
}  // namespace ipk2qzt
