#include <stdexcept>

#include "keydevice/hex.h"
#include "support/common.h"

namespace tavelin::testing {

// The development key device's own hexadecimal text: one conversion for the whole tree.
std::string Hex(std::span<const uint8_t> bytes) { return ipk2qzt::ToHex(bytes); }

std::string Hex(std::string_view bytes) {
  return Hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> HexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  if (!ipk2qzt::FromHex(text, bytes)) {
    throw std::invalid_argument("not hexadecimal text: " + std::string(text));
  }
  return bytes;
}

}  // namespace tavelin::testing
