#include "secure_bytes.h"

#include <gcrypt.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <utility>

#include "crypto_start.h"

namespace ipk2qzt {

namespace {

// The oldest release with gcry_ecc_mul_point and ChaCha20-Poly1305 as used here.
constexpr const char kMinimumGcryptVersion[] = "1.9.0";

// libgcrypt's log goes nowhere. Its informational notes (on Windows "NOTE: you should run
// 'diskperf -y' ..." when its entropy gatherer finds no disk statistics) would otherwise
// reach the standard error of every host that seals a file, which is not the device's to
// write; the device reports its own failures in its result codes. A fatal error still ends
// the process inside libgcrypt once the handler returns.
class LibgcryptLogSilencer {
 public:
  void Install() {
    gcry_set_log_handler(Discard, nullptr);
    installed_ = true;
  }
  // On POSIX libgcrypt is a shared library of its own that may stay loaded after the
  // device is unloaded: it must not be left calling into code that is gone.
  ~LibgcryptLogSilencer() {
    if (installed_) gcry_set_log_handler(nullptr, nullptr);
  }

 private:
  static void Discard(void*, int, const char*, va_list) {}
  bool installed_ = false;
};

LibgcryptLogSilencer logSilencer;

bool StartCrypto() {
#if IPK2QZT_SEED_RANDOM_ONCE
  // Windows: the deterministic generator, seeded once from the system. The classic one
  // polls the Windows entropy sources at every cipher handle opened once it has started,
  // which costs more than encrypting a piece of content. (Elsewhere its poll is cheap, and
  // the deterministic generator keeps buffers until the process ends.) Asked before the
  // version check, as the library wants; a generator already chosen stays.
  gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_FIPS);
#endif
  if (gcry_check_version(kMinimumGcryptVersion) == nullptr) return false;
  // A process that already set libgcrypt up (the provisioning tool linking this code
  // twice, or a host of its own) keeps its settings, its log handler among them.
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return true;
  // Before the initialisation finishes and before the first poll for entropy, which is
  // where the notes come from.
  logSilencer.Install();
  // Unprivileged processes can't lock pages; the pool still keeps secrets out of the
  // general heap and is wiped on release, so the warning is noise.
  gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
  gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, 0);
  gcry_control(GCRYCTL_INIT_SECMEM, 65536, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

}  // namespace

bool EnsureCryptoReady() {
  static std::mutex starting;
  static std::atomic<bool> ready{false};
  if (ready.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(starting);
  if (ready.load(std::memory_order_relaxed)) return true;
  // Not started yet when libgcrypt's start would end the process; a later call tries again.
  if (!CryptoCanStart()) return false;
  ready.store(StartCrypto(), std::memory_order_release);
  return ready.load(std::memory_order_relaxed);
}

SecureBytes::SecureBytes(size_t size) {
  if (size == 0) return;
  if (EnsureCryptoReady()) data_ = static_cast<uint8_t*>(gcry_malloc_secure(size));
  if (data_ == nullptr) {
    failed_ = true;
    return;
  }
  size_ = size;
  SecureWipe(data_, size_);
}

SecureBytes::~SecureBytes() { reset(); }

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      failed_(std::exchange(other.failed_, false)) {}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

void SecureBytes::reset() {
  if (data_ != nullptr) {
    SecureWipe(data_, size_);
    gcry_free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  failed_ = false;
}

}  // namespace ipk2qzt
