#include "fault_injection.h"

#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace ipk2qzt {
namespace {

template <typename Number>
bool ParseWhole(std::string_view digits, Number* number) {
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *number);
  return error == std::errc() && end == digits.data() + digits.size();
}

// Calls of each operation since the variable took its present value.
std::mutex countLock;
std::string* countedValue = nullptr;
std::map<std::string, uint32_t, std::less<>>* callCounts = nullptr;

uint32_t CountCall(const std::string& value, std::string_view operation) {
  std::lock_guard<std::mutex> guard(countLock);
  if (countedValue == nullptr) {
    countedValue = new std::string();
    callCounts = new std::map<std::string, uint32_t, std::less<>>();
  }
  if (*countedValue != value) {
    *countedValue = value;
    callCounts->clear();
  }
  return ++(*callCounts)[std::string(operation)];
}

}  // namespace

std::optional<Fault> ParseFault(std::string_view value, std::string_view operation) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos || value.substr(0, colon) != operation) return std::nullopt;
  std::string_view digits = value.substr(colon + 1);
  Fault fault;
  const size_t at = digits.find('@');
  if (at != std::string_view::npos) {
    if (!ParseWhole(digits.substr(at + 1), &fault.fromCall) || fault.fromCall == 0) {
      return std::nullopt;
    }
    digits = digits.substr(0, at);
  }
  if (!ParseWhole(digits, &fault.code) || fault.code == 0) return std::nullopt;
  return fault;
}

std::optional<int32_t> InjectedFault(std::string_view operation) {
  const std::optional<std::string> value = ReadEnvironment(kFaultVariable);
  if (!value) return std::nullopt;
  const std::optional<Fault> fault = ParseFault(*value, operation);
  if (!fault) return std::nullopt;
  if (fault->fromCall > 1 && CountCall(*value, operation) < fault->fromCall) return std::nullopt;
  return fault->code;
}

bool NonstandardPaddingRequested() {
  const std::optional<std::string> value = ReadEnvironment(kNonstandardPaddingVariable);
  return value && *value == "1";
}

void PaceCipherCall() {
  const std::optional<std::string> value = ReadEnvironment(kSlowCipherVariable);
  uint32_t milliseconds = 0;
  if (!value || !ParseWhole(std::string_view(*value), &milliseconds)) return;
  if (milliseconds == 0 || milliseconds > 1000) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ipk2qzt
