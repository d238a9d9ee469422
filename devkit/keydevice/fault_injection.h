// Test-only fault injection. IPK2QZT_FAIL=<operation>:<code> (for example
// "Sym_Encrypt:77") makes that exported operation return <code> without doing anything.
// The variable is read at every call, so a test can set and clear it within one process.
// <code> is a non-zero decimal 32-bit integer; any other value is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ipk2qzt {

constexpr char kFaultVariable[] = "IPK2QZT_FAIL";

// The process environment's current value of `name`, if set. One implementation per OS:
// on Windows it asks the process environment block, which SetEnvironmentVariable and
// _putenv both update, rather than the C runtime's copy.
std::optional<std::string> ReadEnvironment(const char* name);

// The code `value` injects into `operation`, if it names that operation.
std::optional<int32_t> ParseFault(std::string_view value, std::string_view operation);

// The injected code for `operation` right now, if any.
std::optional<int32_t> InjectedFault(std::string_view operation);

}  // namespace ipk2qzt
