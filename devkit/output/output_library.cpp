// The development output library: the one object behind the export "GetOutputObject".
// Every write appends exactly one UTF-8 line to the log file (see output_os.h):
//
//   <UTC time, ISO 8601 with milliseconds> <level> <module name> <source file>:<line> <message>
//
// for example "2026-12-22T14:03:07.123Z 1 Tavelin .\Tavelin:212 DataEncrypt_Export ...".
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "interfaces/output_object.h"
#include "output_os.h"

namespace yaroutput {
namespace {

// Room for nearly every message of the system on the first attempt.
constexpr size_t kFirstMessageBuffer = 1024;
// The wide formatter reports "too small" and "cannot format" with the same negative result,
// so its buffer doubles only up to this many characters; a longer message (or a broken
// format) is logged as its format text.
constexpr size_t kLargestWideMessage = size_t{4} << 20;

constexpr char kNoModuleName[] = "-";

// Formats into a buffer of the exact size vsnprintf asks for, so nothing is cut or overrun.
// A format that the C library refuses is logged as the format text itself.
std::string FormatNarrow(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  std::string text(kFirstMessageBuffer, '\0');
  va_list attempt;
  va_copy(attempt, args);
  int length = std::vsnprintf(text.data(), text.size(), format, attempt);
  va_end(attempt);
  if (length < 0) return format;
  if (static_cast<size_t>(length) >= text.size()) {
    text.assign(static_cast<size_t>(length) + 1, '\0');
    va_copy(attempt, args);
    length = std::vsnprintf(text.data(), text.size(), format, attempt);
    va_end(attempt);
    if (length < 0) return format;
  }
  text.resize(static_cast<size_t>(length));
  return text;
}

// vswprintf does not say how much room it needs; it fails when the text does not fit, so the
// buffer doubles until it does.
std::wstring FormatWide(const wchar_t* format, va_list args) {
  if (format == nullptr) return std::wstring();
  std::wstring text;
  for (size_t size = kFirstMessageBuffer; size <= kLargestWideMessage; size *= 2) {
    text.assign(size, L'\0');
    va_list attempt;
    va_copy(attempt, args);
    int length = std::vswprintf(text.data(), size, format, attempt);
    va_end(attempt);
    if (length >= 0 && static_cast<size_t>(length) < size) {
      text.resize(static_cast<size_t>(length));
      return text;
    }
  }
  return format;
}

// A line of the log file is one record: a CR or LF inside any of its fields (above all the
// message) becomes a blank, so that a multi-line message cannot split its line in two.
void FlattenLineBreaks(std::string* text) {
  for (char& c : *text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
}

// "2026-12-22T14:03:07.123Z": the UTC time of the line, to the millisecond.
std::string UtcTimestamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto millisecondsSinceEpoch = floor<milliseconds>(now);
  const auto day = floor<days>(millisecondsSinceEpoch);
  const year_month_day date{day};
  const hh_mm_ss time{millisecondsSinceEpoch - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

class DevelopmentOutput final : public tavelin::IOutputObject {
 public:
  int Reserved1() override { return 0; }

  int SetModuleName(const wchar_t* moduleName) override {
    try {
      std::string name = moduleName == nullptr ? std::string() : WideToUtf8(moduleName);
      FlattenLineBreaks(&name);
      std::lock_guard<std::mutex> lock(mutex_);
      // An empty name would leave the line one field short.
      moduleName_ = name.empty() ? std::string(kNoModuleName) : std::move(name);
    } catch (...) {
      // Out of memory: the previous name stays.
    }
    return 0;
  }

  int Reserved3() override { return 0; }
  int Reserved4() override { return 0; }

  int WriteW(int level, const char* sourceFile, int line, const wchar_t* format,
             va_list args) override {
    try {
      Append(level, sourceFile, line, WideToUtf8(FormatWide(format, args)));
    } catch (...) {
      // Out of memory: the line is lost, the caller goes on.
    }
    return 0;
  }

  int WriteA(int level, const char* sourceFile, int line, const char* format,
             va_list args) override {
    try {
      Append(level, sourceFile, line, Cp936ToUtf8(FormatNarrow(format, args)));
    } catch (...) {
      // Out of memory: the line is lost, the caller goes on.
    }
    return 0;
  }

 private:
  // The message is formatted and converted by the calling thread alone; the lock covers the
  // time stamp, the module name and the append, so the lines of one process appear in the
  // file in time order and never interleave.
  void Append(int level, const char* sourceFile, int line, std::string message) {
    // The source file is narrow text of the caller, like a narrow message.
    std::string source = sourceFile == nullptr ? std::string("-") : Cp936ToUtf8(sourceFile);
    FlattenLineBreaks(&source);
    FlattenLineBreaks(&message);

    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = UtcTimestamp(std::chrono::system_clock::now());
    text += ' ';
    text += std::to_string(level);
    text += ' ';
    text += moduleName_;
    text += ' ';
    text += source;
    text += ':';
    text += std::to_string(line);
    text += ' ';
    text += message;
    text += '\n';
    AppendToLogFile(text);
  }

  std::mutex mutex_;
  std::string moduleName_ = kNoModuleName;
};

}  // namespace
}  // namespace yaroutput

// The only export (the build lets nothing else out). The object lives until the process
// ends and is never destroyed: the system keeps its pointer for good, and may still log from
// its own clean-up after this library's static objects would have gone. It sits in static
// storage rather than on the heap, so a copy of the library that is unloaded leaves nothing
// behind.
extern "C" tavelin::IOutputObject* GetOutputObject() {
  alignas(yaroutput::DevelopmentOutput) static unsigned char storage[sizeof(
      yaroutput::DevelopmentOutput)];
  static yaroutput::DevelopmentOutput* const object =
      new (storage) yaroutput::DevelopmentOutput();
  return object;
}
