// The yardstick: the work of an operation on a large file done as tightly as this machine
// allows, to show how far a row of the bench is from the limit rather than from a copy.
//
// It reads the source in 1 MiB blocks on one thread, runs the container checksum and
// AES-128-ECB (OpenSSL's EVP, PKCS#7 padding, the given key) over each block on a second,
// and writes the blocks on a third into a new unnamed file (O_TMPFILE) in the target's
// folder, which gets the target's name only when every byte is written: the shape of the
// system's piece pipeline without a container, keys or checks around it.
//
// Usage: yardstick encrypt|decrypt KEY_HEX SOURCE TARGET
// It prints the checksum of the source's bytes, so that the work cannot be left out.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format/container_crc.h"

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
constexpr size_t kSlots = 4;
constexpr size_t kCipherBlock = 16;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "yardstick: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A slot's input block and its output, the latter a cipher block larger for the padding.
struct Slot {
  std::vector<uint8_t> in = std::vector<uint8_t>(kBlockSize);
  std::vector<uint8_t> out = std::vector<uint8_t>(kBlockSize + kCipherBlock);
  size_t inSize = 0, outSize = 0;
  bool last = false;
};

// A ring of slots passed from stage to stage: 0 reads, 1 ciphers, 2 writes.
class Ring {
 public:
  // Waits until slot `index` is ready for `stage`: read by the reader before it is
  // ciphered, ciphered before it is written, written before the reader fills it again.
  void WaitFor(int stage, size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_[stage].wait(lock, [&] {
      if (stage == 0) return index < kSlots || done_[2] > index - kSlots;
      return done_[stage - 1] > index;
    });
  }
  void Done(int stage) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_[stage];
    }
    changed_[(stage + 1) % 3].notify_one();
  }
  Slot& operator[](size_t index) { return slots_[index % kSlots]; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_[3];
  size_t done_[3] = {0, 0, 0};  // slots each stage has finished
  Slot slots_[kSlots];
};

std::vector<uint8_t> KeyFromHex(const char* hex) {
  std::vector<uint8_t> key;
  if (std::strlen(hex) != 32) return key;
  for (size_t i = 0; i < 16; ++i) {
    unsigned value = 0;
    if (std::sscanf(hex + 2 * i, "%2x", &value) != 1) return {};
    key.push_back(static_cast<uint8_t>(value));
  }
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 ||
      (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)) {
    std::fprintf(stderr, "usage: yardstick encrypt|decrypt KEY_HEX SOURCE TARGET\n");
    return 64;
  }
  const bool encrypt = std::strcmp(argv[1], "encrypt") == 0;
  const std::vector<uint8_t> key = KeyFromHex(argv[2]);
  if (key.empty()) {
    std::fprintf(stderr, "yardstick: the key is 32 hexadecimal digits\n");
    return 64;
  }
  const int source = open(argv[3], O_RDONLY | O_CLOEXEC);
  if (source < 0) Fail(argv[3]);
  const std::string target = argv[4];
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int out = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0) Fail("O_TMPFILE");

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!cipher || EVP_CipherInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, key.data(),
                                   nullptr, encrypt ? 1 : 0) != 1) {
    std::fprintf(stderr, "yardstick: the cipher cannot be set up\n");
    return 1;
  }

  auto ring = std::make_unique<Ring>();
  std::atomic<bool> failed{false};
  std::thread reader([&] {
    for (size_t index = 0;; ++index) {
      ring->WaitFor(0, index);
      Slot& slot = (*ring)[index];
      size_t got = 0;
      while (got < kBlockSize) {
        const ssize_t n = read(source, slot.in.data() + got, kBlockSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      slot.inSize = got;
      slot.last = got < kBlockSize;
      ring->Done(0);
      if (slot.last) return;
    }
  });
  uint32_t crc = 0;
  std::thread worker([&] {
    for (size_t index = 0;; ++index) {
      ring->WaitFor(1, index);
      Slot& slot = (*ring)[index];
      crc = tavelin::ContainerCrc(crc, slot.in.data(), slot.inSize);
      int size = 0, tail = 0;
      if (EVP_CipherUpdate(cipher.get(), slot.out.data(), &size, slot.in.data(),
                           static_cast<int>(slot.inSize)) != 1 ||
          (slot.last && EVP_CipherFinal_ex(cipher.get(), slot.out.data() + size, &tail) != 1)) {
        failed = true;
      }
      slot.outSize = static_cast<size_t>(size + tail);
      ring->Done(1);
      if (slot.last) return;
    }
  });
  std::thread writer([&] {
    for (size_t index = 0;; ++index) {
      ring->WaitFor(2, index);
      Slot& slot = (*ring)[index];
      for (size_t put = 0; put < slot.outSize;) {
        const ssize_t n = write(out, slot.out.data() + put, slot.outSize - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed = true;
          break;
        }
        put += static_cast<size_t>(n);
      }
      const bool last = slot.last;
      ring->Done(2);
      if (last) return;
    }
  });
  reader.join();
  worker.join();
  writer.join();
  if (failed) {
    std::fprintf(stderr, "yardstick: reading, ciphering or writing failed\n");
    return 1;
  }

  const std::string fdPath = "/proc/self/fd/" + std::to_string(out);
  unlink(target.c_str());
  if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    Fail("linking the target");
  }
  close(out);
  close(source);
  std::printf("%08x\n", crc);
  return 0;
}
