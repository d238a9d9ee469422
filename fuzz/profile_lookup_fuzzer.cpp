// The POSIX private-profile (INI) lookup on any file text. The input is
//   one byte choosing the buffer size | section NUL key NUL default NUL | the file's text
// (a part missing its NUL is empty). The text is also looked up behind each byte order
// mark: plain ASCII text must answer the same whatever form it is stored in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_property.h"
#include "platform/posix/profile_lookup.h"
#include "text/utf.h"

namespace {

using tavelin::fuzzing::Require;
using tavelin::platform::posix::LookUpProfileString;

// Small sizes one by one (the system asks for 50 and 128 bytes), then a few large ones.
uint32_t BufferSize(uint8_t choice) {
  constexpr uint32_t kLarge[] = {256, 1024, 4096, 65536, 1u << 24, 0x7FFFFFFFu, 0xFFFFFFFFu};
  return choice < 249 ? choice : kLarge[choice - 249];
}

std::string NextPart(std::string_view& input) {
  const size_t end = input.find('\0');
  const std::string part(input.substr(0, end));
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return part;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = tavelin::text::DecodeUtf8(text).length;
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// ASCII text in UTF-16 behind its byte order mark.
std::string Utf16WithMark(std::string_view ascii, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t bufferSize = BufferSize(data[0]);
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string section = NextPart(input), key = NextPart(input), fallback = NextPart(input);
  const std::string_view text = input;

  const auto lookUp = [&](std::string_view fileText) {
    return LookUpProfileString(fileText, section.c_str(), key.c_str(), fallback.c_str(),
                               bufferSize);
  };
  const std::string value = lookUp(text);
  Require(value.size() < (bufferSize == 0 ? 1 : bufferSize),
          "a value fits the buffer with its terminator");

  const bool marked = text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") ||
                      text.starts_with("\xFE\xFF");
  if (marked && IsAscii(fallback)) {
    Require(IsUtf8(value), "a value of a text with a byte order mark is UTF-8");
  }
  if (IsAscii(text)) {
    Require(lookUp("\xEF\xBB\xBF" + std::string(text)) == value,
            "ASCII text answers the same behind a UTF-8 mark");
    Require(lookUp(Utf16WithMark(text, true)) == value,
            "ASCII text answers the same in UTF-16LE");
    Require(lookUp(Utf16WithMark(text, false)) == value,
            "ASCII text answers the same in UTF-16BE");
  }
  return 0;
}
