// Ed25519 (RFC 8032, pure EdDSA). Signing and key derivation are put together here from
// libgcrypt's SHA-512, big numbers and curve arithmetic rather than taken from gcry_pk_sign
// and gcry_pk_genkey: those take and give the key as an S-expression, and libgcrypt copies an
// S-expression into ordinary heap blocks at every look-up into it (its key parsing makes two)
// and frees them without wiping, so each signature would leave the secret seed in the heap.
// Here the seed, its hash, the scalar, the nonce and every number made from them live in
// secure buffers and secure numbers, which libgcrypt keeps in its secure memory and wipes,
// temporary results included. Verification involves nothing secret and stays with
// gcry_pk_verify, an implementation independent of this one, for the keys it can take
// (Ed25519KeyUsable).
#include <gcrypt.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "gcrypt_handles.h"
#include "primitives.h"
#include "secure_bytes.h"

namespace ipk2qzt {

namespace {

constexpr size_t kSha512Size = 64;

// libgcrypt 1.10 checks that a public key lies on the curve with the curve's fixed-size field
// routines, which end the process (log_bug "mulm_25519: different sizes") when a coordinate
// of the decoded point has fewer limbs than the field: when it is below 2^192 in a 64-bit
// build, below 2^224 in a 32-bit one. Keys with a coordinate below 2^224 are refused in every
// build, so that a file means the same to both; a real key is that small with a chance of
// about 2^-30.
constexpr unsigned int kSmallestCoordinateBits = 225;

// SHA-512 of the parts one after the other, hashed in secure memory.
bool Sha512(std::initializer_list<std::span<const uint8_t>> parts, uint8_t out[kSha512Size]) {
  gcry_md_hd_t raw = nullptr;
  if (gcry_md_open(&raw, GCRY_MD_SHA512, GCRY_MD_FLAG_SECURE) != 0) return false;
  Hash hash(raw);
  for (std::span<const uint8_t> part : parts) {
    if (!part.empty()) gcry_md_write(raw, part.data(), part.size());
  }
  const unsigned char* digest = gcry_md_read(raw, GCRY_MD_SHA512);
  if (digest == nullptr) return false;
  std::memcpy(out, digest, kSha512Size);
  return true;
}

// A little-endian number (RFC 8032's byte order) as a secure number; null when libgcrypt
// refuses or would not keep it in secure memory.
Mpi SecureNumber(const uint8_t* littleEndian, size_t size) {
  SecureBytes bigEndian(size);
  if (!bigEndian.ok()) return nullptr;
  for (size_t i = 0; i < size; ++i) bigEndian.data()[i] = littleEndian[size - 1 - i];
  gcry_mpi_t raw = nullptr;
  // A number scanned from secure memory is made in secure memory.
  if (gcry_mpi_scan(&raw, GCRYMPI_FMT_USG, bigEndian.data(), size, nullptr) != 0) return nullptr;
  Mpi number(raw);
  if (!gcry_mpi_get_flag(raw, GCRYMPI_FLAG_SECURE)) return nullptr;
  return number;
}

// Writes `number` (below 2^(8 * size)) as `size` little-endian bytes.
bool PutLittleEndian(gcry_mpi_t number, uint8_t* out, size_t size) {
  SecureBytes bigEndian(size);
  size_t written = 0;
  if (!bigEndian.ok() ||
      gcry_mpi_print(GCRYMPI_FMT_USG, bigEndian.data(), size, &written, number) != 0 ||
      written > size) {
    return false;
  }
  std::memset(out, 0, size);
  for (size_t i = 0; i < written; ++i) out[i] = bigEndian.data()[written - 1 - i];
  return true;
}

// The curve, its base point B and its group order L.
struct Curve {
  Context context;
  Point base;
  Mpi order;

  bool Open() {
    gcry_ctx_t raw = nullptr;
    if (gcry_mpi_ec_new(&raw, nullptr, "Ed25519") != 0) return false;
    context.reset(raw);
    base.reset(gcry_mpi_ec_get_point("g", raw, 1));
    order.reset(gcry_mpi_ec_get_mpi("n", raw, 1));
    return base && order;
  }

  // scalar * B in RFC 8032's encoding: y little-endian, the top bit the parity of x.
  bool MultiplyBase(gcry_mpi_t scalar, uint8_t encoded[kEd25519KeySize]) const {
    Point product(gcry_mpi_point_new(0));
    Mpi x(gcry_mpi_new(0)), y(gcry_mpi_new(0));
    if (!product || !x || !y) return false;
    gcry_mpi_ec_mul(product.get(), scalar, base.get(), context.get());
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), product.get(), context.get()) != 0 ||
        !PutLittleEndian(y.get(), encoded, kEd25519KeySize)) {
      return false;
    }
    if (gcry_mpi_test_bit(x.get(), 0)) encoded[kEd25519KeySize - 1] |= 0x80;
    return true;
  }
};

// The seed's expansion (RFC 8032 5.1.5): SHA-512 of it, whose first half, clamped, is the
// secret scalar and whose second half is the prefix that makes the nonces.
struct ExpandedSeed {
  SecureBytes digest{kSha512Size};
  Mpi scalar;

  bool Expand(const uint8_t seed[kEd25519KeySize]) {
    if (!digest.ok() || !Sha512({{seed, kEd25519KeySize}}, digest.data())) return false;
    SecureBytes clamped(kEd25519KeySize);
    if (!clamped.ok()) return false;
    std::memcpy(clamped.data(), digest.data(), kEd25519KeySize);
    clamped.data()[0] &= 248;
    clamped.data()[31] &= 127;
    clamped.data()[31] |= 64;
    scalar = SecureNumber(clamped.data(), kEd25519KeySize);
    return scalar != nullptr;
  }
  std::span<const uint8_t> prefix() const { return {digest.data() + 32, 32}; }
};

// The message as gcry_pk_verify takes it for pure EdDSA.
bool BuildEddsaData(std::span<const uint8_t> message, gcry_sexp_t* data) {
  // libgcrypt's %b wants a non-null pointer even for an empty message.
  static const uint8_t kEmpty[1] = {0};
  return gcry_sexp_build(data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                         static_cast<int>(message.size()),
                         message.empty() ? kEmpty : message.data()) == 0;
}

// libgcrypt's verification of the curve's signatures.
bool LibgcryptVerifies(const uint8_t publicKey[kEd25519KeySize], std::span<const uint8_t> message,
                       const uint8_t signature[kEd25519SignatureSize]) {
  gcry_sexp_t raw = nullptr;
  if (gcry_sexp_build(&raw, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(kEd25519KeySize), publicKey) != 0) {
    return false;
  }
  Sexp key(raw);
  if (!BuildEddsaData(message, &raw)) return false;
  Sexp data(raw);
  if (gcry_sexp_build(&raw, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature, 32,
                      signature + 32) != 0) {
    return false;
  }
  Sexp sig(raw);
  return gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
}

// libgcrypt makes some of its curve numbers at its first verification and keeps them with no
// lock: two first verifications at once each make them, and one set is never freed (a leak
// LeakSanitizer reports at the end of a program that verified on several threads at once).
// So the first use of the curve here, whichever entry it comes through, is one verification
// made alone: RFC 8032's first test (empty message). Its answer does not matter.
bool CurveReady() {
  if (!EnsureCryptoReady()) return false;
  static std::once_flag once;
  std::call_once(once, [] {
    static const uint8_t kPublicKey[kEd25519KeySize] = {
        0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3,
        0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25,
        0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    static const uint8_t kSignature[kEd25519SignatureSize] = {
        0xe5, 0x56, 0x43, 0x00, 0xc3, 0x60, 0xac, 0x72, 0x90, 0x86, 0xe2, 0xcc,
        0x80, 0x6e, 0x82, 0x8a, 0x84, 0x87, 0x7f, 0x1e, 0xb8, 0xe5, 0xd9, 0x74,
        0xd8, 0x73, 0xe0, 0x65, 0x22, 0x49, 0x01, 0x55, 0x5f, 0xb8, 0x82, 0x15,
        0x90, 0xa3, 0x3b, 0xac, 0xc6, 0x1e, 0x39, 0x70, 0x1c, 0xf9, 0xb4, 0x6b,
        0xd2, 0x5b, 0xf5, 0xf0, 0x59, 0x5b, 0xbe, 0x24, 0x65, 0x51, 0x41, 0x43,
        0x8e, 0x7a, 0x10, 0x0b};
    LibgcryptVerifies(kPublicKey, {}, kSignature);
  });
  return true;
}

}  // namespace

bool Ed25519Public(const uint8_t secret[kEd25519KeySize], uint8_t publicKey[kEd25519KeySize]) {
  if (!CurveReady()) return false;
  Curve curve;
  ExpandedSeed expanded;
  uint8_t encoded[kEd25519KeySize];
  if (!curve.Open() || !expanded.Expand(secret) ||
      !curve.MultiplyBase(expanded.scalar.get(), encoded)) {
    return false;
  }
  std::memcpy(publicKey, encoded, kEd25519KeySize);
  return true;
}

bool Ed25519KeyUsable(const uint8_t publicKey[kEd25519KeySize]) {
  if (!CurveReady()) return false;
  Curve curve;
  if (!curve.Open()) return false;
  Mpi encoded(gcry_mpi_set_opaque_copy(nullptr, publicKey, 8 * kEd25519KeySize));
  Point point(gcry_mpi_point_new(0));
  Mpi x(gcry_mpi_new(0)), y(gcry_mpi_new(0)), z(gcry_mpi_new(0));
  if (!encoded || !point || !x || !y || !z) return false;
  // libgcrypt's own decoding, the one its verification runs, with plain big-number
  // arithmetic: the coordinates it gives are those the verification's curve check takes.
  if (gcry_mpi_ec_decode_point(point.get(), encoded.get(), curve.context.get()) != 0) {
    return false;
  }
  gcry_mpi_point_get(x.get(), y.get(), z.get(), point.get());
  return gcry_mpi_get_nbits(x.get()) >= kSmallestCoordinateBits &&
         gcry_mpi_get_nbits(y.get()) >= kSmallestCoordinateBits;
}

bool Ed25519Generate(uint8_t secret[kEd25519KeySize], uint8_t publicKey[kEd25519KeySize]) {
  if (!CurveReady()) return false;
  SecureBytes seed(kEd25519KeySize);
  uint8_t point[kEd25519KeySize];
  if (!seed.ok()) return false;
  // A key of a form the verification refuses (a chance of about 2^-30) is drawn again, so
  // that no file is made that the device would refuse.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    RandomBytes(seed.data(), kEd25519KeySize);
    if (!Ed25519Public(seed.data(), point)) return false;
    if (!Ed25519KeyUsable(point)) continue;
    std::memcpy(secret, seed.data(), kEd25519KeySize);
    std::memcpy(publicKey, point, kEd25519KeySize);
    return true;
  }
  return false;
}

bool Ed25519Sign(const uint8_t secret[kEd25519KeySize], std::span<const uint8_t> message,
                 uint8_t signature[kEd25519SignatureSize]) {
  if (!CurveReady()) return false;
  Curve curve;
  ExpandedSeed expanded;
  if (!curve.Open() || !expanded.Expand(secret)) return false;
  // The public key is derived again from the seed rather than taken from the caller: a
  // signature made with a mismatched public key would give the secret scalar away.
  uint8_t publicKey[kEd25519KeySize];
  if (!curve.MultiplyBase(expanded.scalar.get(), publicKey)) return false;

  // r = SHA-512(prefix || M) mod L, the nonce; R = r * B.
  SecureBytes nonceHash(kSha512Size);
  if (!nonceHash.ok() || !Sha512({expanded.prefix(), message}, nonceHash.data())) return false;
  Mpi r = SecureNumber(nonceHash.data(), kSha512Size);
  if (!r) return false;
  gcry_mpi_mod(r.get(), r.get(), curve.order.get());
  uint8_t out[kEd25519SignatureSize];
  if (!curve.MultiplyBase(r.get(), out)) return false;

  // k = SHA-512(R || A || M) mod L; S = (r + k * a) mod L.
  SecureBytes challengeHash(kSha512Size);
  if (!challengeHash.ok() ||
      !Sha512({{out, kEd25519KeySize}, {publicKey, kEd25519KeySize}, message},
              challengeHash.data())) {
    return false;
  }
  Mpi k = SecureNumber(challengeHash.data(), kSha512Size);
  Mpi s(gcry_mpi_snew(0));
  if (!k || !s) return false;
  gcry_mpi_mod(k.get(), k.get(), curve.order.get());
  gcry_mpi_mulm(s.get(), k.get(), expanded.scalar.get(), curve.order.get());
  gcry_mpi_addm(s.get(), s.get(), r.get(), curve.order.get());
  if (!PutLittleEndian(s.get(), out + kEd25519KeySize, kEd25519KeySize)) return false;
  std::memcpy(signature, out, kEd25519SignatureSize);
  return true;
}

bool Ed25519Verify(const uint8_t publicKey[kEd25519KeySize], std::span<const uint8_t> message,
                   const uint8_t signature[kEd25519SignatureSize]) {
  return Ed25519KeyUsable(publicKey) && LibgcryptVerifies(publicKey, message, signature);
}

}  // namespace ipk2qzt
