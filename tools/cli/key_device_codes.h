// The result codes of the development key device, by number, so that a "KeyDe[n]" line
// can say what n is. The program never links the key device: this is a copy of the
// device's documented codes, which a test holds to the device's own header. A deployed key
// device has codes of its own, so the words say whose codes these are.
#pragma once

#include <cstdint>
#include <span>

namespace tavelin::cli {

struct KeyDeviceCode {
  int64_t code;
  const char* name;  // as the device's header names it: "IPK_ERR_WRONG_PIN"
  const char* when;  // the header's words for it; empty for success
};

// Every code, in increasing order.
std::span<const KeyDeviceCode> KeyDeviceCodes();

// The entry of a code, or null when the development device has none.
const KeyDeviceCode* FindKeyDeviceCode(int64_t code);

}  // namespace tavelin::cli
