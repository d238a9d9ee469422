#include "crypto/cipher_probe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>

#include "crypto/cipher_probe_answers.h"
#include "interfaces/key_device.h"

namespace tavelin {
namespace {

using cipher_probe::kBlockSize;
using cipher_probe::kKeySize;
using cipher_probe::kLongProbe;
using cipher_probe::kProbes;
using cipher_probe::Probe;


// Sym_Encrypt and Sym_Decrypt share one shape.
using DeviceCipher = decltype(&Sym_Encrypt);
using ProbeKey = std::array<uint8_t, kKeySize>;

constexpr uint32_t PaddedSize(uint32_t length) {
  return length - length % kBlockSize + kBlockSize;
}

constexpr uint32_t kLongestPlaintext = kLongProbe.length;
static_assert(std::all_of(std::begin(kProbes), std::end(kProbes), [](const Probe& p) {
  return p.length <= kLongestPlaintext && p.answer.size() == PaddedSize(p.length);
}));

// Bytes behind the room given to the device, which it must leave as they were.
constexpr uint32_t kGuardSize = 16;
constexpr uint8_t kGuardByte = 0x5a;

// The piece cut from the start of the long probe, two whole blocks, and what it must
// encrypt to: the whole content's first two blocks, then the empty input's padding block.
constexpr uint32_t kPieceLength = 2 * kBlockSize;
constexpr std::array<uint8_t, kPieceLength + kBlockSize> kPieceAnswer = [] {
  static_assert(kPieceLength <= kLongestPlaintext &&
                cipher_probe::kEmptyAnswerUnderLongProbesKey.size() == kBlockSize);
  std::array<uint8_t, kPieceLength + kBlockSize> answer{};
  std::copy_n(kLongProbe.answer.begin(), kPieceLength, answer.begin());
  std::copy_n(cipher_probe::kEmptyAnswerUnderLongProbesKey.begin(), kBlockSize,
              answer.begin() + kPieceLength);
  return answer;
}();

// Plaintext and output of the longest probe, on the stack: the probe allocates nothing.
struct Scratch {
  std::array<uint8_t, kLongestPlaintext> plain;
  std::array<uint8_t, PaddedSize(kLongestPlaintext) + kGuardSize> out;
};

std::span<const uint8_t> MakePlaintext(const Probe& probe, Scratch& scratch) {
  for (uint32_t i = 0; i < probe.length; ++i) {
    scratch.plain[i] = cipher_probe::PlaintextByte(probe.seed, i);
  }
  return {scratch.plain.data(), probe.length};
}

// Whether the device, given `input` and exactly `room` bytes of output, returned 0,
// reported the length of `expected`, produced it, and wrote nothing beyond the room.
bool ProducesExactly(DeviceCipher cipher, const ProbeKey& key, std::span<const uint8_t> input,
                     uint32_t room, std::span<const uint8_t> expected, Scratch& scratch) {
  uint8_t* out = scratch.out.data();
  std::fill_n(out, room + kGuardSize, kGuardByte);
  uint32_t length = room;
  // The input pointer is never null, not even for the empty input.
  const uint8_t* in = input.empty() ? scratch.plain.data() : input.data();
  if (cipher(key_device::kCipherName, in, static_cast<uint32_t>(input.size()), key.data(), kKeySize,
             out, &length) != 0) {
    return false;
  }
  return length == expected.size() && std::equal(expected.begin(), expected.end(), out) &&
         std::all_of(out + room, out + room + kGuardSize,
                     [](uint8_t b) { return b == kGuardByte; });
}

// Encrypted with the padded size as room, the plaintext gives the answer; the answer,
// with its own size as room (as the system decrypts), gives the plaintext.
bool Answers(const ProbeKey& key, std::span<const uint8_t> plain, std::span<const uint8_t> answer,
             Scratch& scratch) {
  const uint32_t padded = PaddedSize(static_cast<uint32_t>(plain.size()));
  return ProducesExactly(Sym_Encrypt, key, plain, padded, answer, scratch) &&
         ProducesExactly(Sym_Decrypt, key, answer, static_cast<uint32_t>(answer.size()), plain,
                         scratch);
}

}  // namespace

bool ProbeKeyDeviceCipher() {
  Scratch scratch;
  for (const Probe& probe : kProbes) {
    if (!Answers(probe.key, MakePlaintext(probe, scratch), probe.answer, scratch)) return false;
  }
  // What driving a content piece by piece relies on: a piece of whole blocks encrypts to
  // its blocks of the whole content's answer followed by the empty input's padding block,
  // and those blocks decrypt to the piece.
  const std::span<const uint8_t> piece = MakePlaintext(kLongProbe, scratch).first(kPieceLength);
  return Answers(kLongProbe.key, piece, kPieceAnswer, scratch);
}

bool KeyDeviceCipherIsBlockwise() {
  // A function-local static is initialised once, and concurrent first callers wait for it.
  static const bool blockwise = ProbeKeyDeviceCipher();
  return blockwise;
}

}  // namespace tavelin
