// Text conversions of the POSIX build: iconv for code page 936, the system's own UTF-8
// helper for UTF-32.
#include <iconv.h>

#include <cerrno>

#include "output_os.h"
#include "text/utf.h"

namespace yaroutput {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// glibc knows the code page under both names; other C libraries may know only one.
iconv_t OpenCp936Converter() {
  for (const char* name : {"CP936", "GBK"}) {
    iconv_t converter = iconv_open("UTF-8", name);
    if (converter != reinterpret_cast<iconv_t>(-1)) return converter;
  }
  return reinterpret_cast<iconv_t>(-1);
}

}  // namespace

std::string Cp936ToUtf8(std::string_view text) {
  std::string out;
  // A converter per call: iconv descriptors hold state and may not be shared by threads.
  iconv_t converter = OpenCp936Converter();
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter at all: ASCII passes, the rest is marked as unreadable.
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out.push_back(c);
      } else {
        out += kReplacementCharacter;
      }
    }
    return out;
  }

  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char chunk[1024];
  while (inLeft > 0) {
    char* outPosition = chunk;
    size_t outLeft = sizeof chunk;
    size_t result = iconv(converter, &in, &inLeft, &outPosition, &outLeft);
    out.append(chunk, static_cast<size_t>(outPosition - chunk));
    if (result == static_cast<size_t>(-1) && (errno == EILSEQ || errno == EINVAL)) {
      // An invalid byte, or a lead byte without its trail byte at the end.
      out += kReplacementCharacter;
      ++in;
      --inLeft;
    } else if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      break;
    }
  }
  iconv_close(converter);
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == 4, "the POSIX build's wide text is UTF-32");
  std::string out;
  out.reserve(text.size());
  for (wchar_t unit : text) {
    tavelin::text::AppendUtf8(
        out, tavelin::text::ScalarOr(static_cast<char32_t>(unit),
                                     tavelin::text::kReplacementCharacter));
  }
  return out;
}

}  // namespace yaroutput
