// Test-only fault injection. IPK2QZT_FAIL=<operation>:<code> (for example
// "Sym_Encrypt:77") makes that exported operation return <code> without doing anything.
// IPK2QZT_NONSTANDARD_PADDING=1 makes Sym_Encrypt / Sym_Decrypt pad the ISO/IEC 7816-4 way
// instead of PKCS#7: the device still opens what it made, but no longer agrees with
// standard AES-128-ECB. IPK2QZT_SLOW_CIPHER=<ms> makes every Sym_Encrypt and Sym_Decrypt call
// wait that many milliseconds (1 to 1000) first, so that a test can watch a long call
// whatever the machine's speed. The variables are read at every call, so a test can set and
// clear them within one process. <code> is a non-zero decimal 32-bit integer; any other
// value is ignored, and so is any value of the padding switch but "1".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ipk2qzt {

constexpr char kFaultVariable[] = "IPK2QZT_FAIL";
constexpr char kNonstandardPaddingVariable[] = "IPK2QZT_NONSTANDARD_PADDING";
constexpr char kSlowCipherVariable[] = "IPK2QZT_SLOW_CIPHER";

// The process environment's current value of `name`, if set. One implementation per OS:
// on Windows it asks the process environment block, which SetEnvironmentVariable and
// _putenv both update, rather than the C runtime's copy.
std::optional<std::string> ReadEnvironment(const char* name);

// What `value` injects into `operation`, if it names that operation: "<operation>:<code>"
// fails every call; "<operation>:<code>@<n>" lets the first n - 1 calls made since the
// variable took that value through and fails the n-th and every later one.
struct Fault {
  int32_t code = 0;
  uint32_t fromCall = 1;
};
std::optional<Fault> ParseFault(std::string_view value, std::string_view operation);

// The injected code for `operation` right now, if any.
std::optional<int32_t> InjectedFault(std::string_view operation);

// Whether the padding switch is on right now.
bool NonstandardPaddingRequested();

// Waits as long as the slow-cipher switch asks right now; returns at once when it is unset.
void PaceCipherCall();

}  // namespace ipk2qzt
