// An output library for tests, written without C++ classes: the object is a plain record
// whose first field points to a table of six functions, each taking the object first, as
// a library from another compiler lays out an object with six virtual operations. On
// 32-bit x86 the functions use the thiscall convention, as such member calls do there.
// The system calling it through its own interface declaration shows that the two layouts
// and calling conventions agree.
//
// It records every call; RecordedOutputCalls() hands the record to the test.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#if defined(__i386__)
#define MEMBER_CALL __attribute__((thiscall))
#else
#define MEMBER_CALL
#endif

// Both toolchains export every external function of this library by default.
#define EXPORT extern "C"

namespace {

struct OutputObject;
using Unused = int(MEMBER_CALL*)(OutputObject*);
using SetName = int(MEMBER_CALL*)(OutputObject*, const wchar_t*);
using WriteWide = int(MEMBER_CALL*)(OutputObject*, int, const char*, int, const wchar_t*, va_list);
using WriteNarrow = int(MEMBER_CALL*)(OutputObject*, int, const char*, int, const char*, va_list);

struct Table {
  Unused slot1;
  SetName setModuleName;
  Unused slot3;
  Unused slot4;
  WriteWide writeW;
  WriteNarrow writeA;
};

struct OutputObject {
  const Table* table;
};

std::mutex lock;
std::string record;

void Add(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock);
  record += line + "\n";
}

// Wide text as ASCII, every other character as '?': enough to compare the tags and codes.
std::string Ascii(const wchar_t* text) {
  std::string out;
  for (; *text != L'\0'; ++text) out += (*text > 0 && *text < 0x80) ? static_cast<char>(*text) : '?';
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

int MEMBER_CALL Slot1(OutputObject*) { Add("slot 1"); return 0; }
int MEMBER_CALL Slot3(OutputObject*) { Add("slot 3"); return 0; }
int MEMBER_CALL Slot4(OutputObject*) { Add("slot 4"); return 0; }

int MEMBER_CALL SetModuleName(OutputObject*, const wchar_t* name) {
  Add("name " + Ascii(name));
  return 0;
}

int MEMBER_CALL WriteW(OutputObject*, int level, const char* file, int line, const wchar_t* format,
                       va_list args) {
  wchar_t text[1024];
  vswprintf(text, sizeof text / sizeof text[0], format, args);
  Add("W " + std::to_string(level) + " " + file + ":" + std::to_string(line) + " " + Ascii(text));
  return 0;
}

int MEMBER_CALL WriteA(OutputObject*, int level, const char* file, int line, const char* format,
                       va_list args) {
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  Add("A " + std::to_string(level) + " " + file + ":" + std::to_string(line) + " " + Hex(text));
  return 0;
}

const Table kTable = {Slot1, SetModuleName, Slot3, Slot4, WriteW, WriteA};
OutputObject object = {&kTable};

}  // namespace

EXPORT void* GetOutputObject() { return &object; }

// Copies the record (NUL-terminated, cut to the buffer) and returns its full length.
EXPORT size_t RecordedOutputCalls(char* buffer, size_t size) {
  std::lock_guard<std::mutex> guard(lock);
  if (size > 0) {
    const size_t n = record.size() < size - 1 ? record.size() : size - 1;
    std::memcpy(buffer, record.data(), n);
    buffer[n] = '\0';
  }
  return record.size();
}
