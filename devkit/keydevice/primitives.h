// The public-key primitives and key derivations of the device, each a thin, checked call
// into libgcrypt. Every function returns false when libgcrypt refuses, never a partial
// result: outputs are written only on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ipk2qzt {

constexpr size_t kX25519KeySize = 32;
constexpr size_t kEd25519KeySize = 32;   // both the secret seed and the public key
constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kAeadKeySize = 32;      // ChaCha20-Poly1305
constexpr size_t kAeadNonceSize = 12;
constexpr size_t kAeadTagSize = 16;

void RandomBytes(uint8_t* out, size_t size);

// X25519 (RFC 7748): public = X25519(secret, 9).
bool X25519Public(const uint8_t secret[kX25519KeySize], uint8_t publicKey[kX25519KeySize]);
// shared = X25519(secret, peer); false as well for an all-zero result (a low-order peer).
bool X25519Shared(const uint8_t secret[kX25519KeySize], const uint8_t peer[kX25519KeySize],
                  uint8_t shared[kX25519KeySize]);

// Ed25519 (RFC 8032): the public key of a 32-byte secret seed; a fresh pair (the seed from
// the system's generator); a signature by a seed. Whatever is made from the seed on the way
// stays in libgcrypt's secure memory (ed25519.cpp says why libgcrypt's own signing is not used).
bool Ed25519Public(const uint8_t secret[kEd25519KeySize], uint8_t publicKey[kEd25519KeySize]);
bool Ed25519Generate(uint8_t secret[kEd25519KeySize], uint8_t publicKey[kEd25519KeySize]);
bool Ed25519Sign(const uint8_t secret[kEd25519KeySize], std::span<const uint8_t> message,
                 uint8_t signature[kEd25519SignatureSize]);
// Whether libgcrypt's verification can take the key in every build (ed25519.cpp says which
// keys it cannot); false as well when the key is no point's encoding libgcrypt decodes.
bool Ed25519KeyUsable(const uint8_t publicKey[kEd25519KeySize]);
// True only for a valid signature; a malformed key or signature is simply not valid, and a
// key Ed25519KeyUsable refuses is never handed to libgcrypt's verification.
bool Ed25519Verify(const uint8_t publicKey[kEd25519KeySize], std::span<const uint8_t> message,
                   const uint8_t signature[kEd25519SignatureSize]);

// HKDF with HMAC-SHA256 (RFC 5869), extract then expand; out.size() at most 255 * 32.
bool HkdfSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm,
                std::span<const uint8_t> info, std::span<uint8_t> out);

// PBKDF2 with HMAC-SHA256.
bool Pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                  uint32_t iterations, std::span<uint8_t> out);

// ChaCha20-Poly1305 (RFC 8439). Seal writes plain.size() bytes of ciphertext and the tag.
bool AeadSeal(const uint8_t key[kAeadKeySize], const uint8_t nonce[kAeadNonceSize],
              std::span<const uint8_t> aad, std::span<const uint8_t> plain, uint8_t* cipher,
              uint8_t tag[kAeadTagSize]);
// Open writes `plain` (cipher.size() bytes) only when the tag matches; false otherwise.
bool AeadOpen(const uint8_t key[kAeadKeySize], const uint8_t nonce[kAeadNonceSize],
              std::span<const uint8_t> aad, std::span<const uint8_t> cipher,
              const uint8_t tag[kAeadTagSize], uint8_t* plain);

}  // namespace ipk2qzt
