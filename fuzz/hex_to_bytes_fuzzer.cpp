// The identity's hexadecimal text from cer.ini (HexToBytes) on any text, into a buffer of
// exactly length / 2 bytes. Each pair is checked against the standard library's reading of
// the leading hexadecimal digits of those two characters.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/cert_profile.h"
#include "fuzz_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t pairs = size / 2;
  const auto out = std::make_unique<uint8_t[]>(pairs);
  tavelin::HexToBytes(text, out.get());
  for (size_t i = 0; i < pairs; ++i) {
    const char* pair = text.data() + 2 * i;
    unsigned value = 0;  // unsigned: no sign is taken as part of the number
    std::from_chars(pair, pair + 2, value, 16);  // leaves 0 when no digit leads
    tavelin::fuzzing::Require(out[i] == value,
                              "each pair gives the value of its leading hexadecimal digits");
  }
  return 0;
}
