// Text conversions of the POSIX build: iconv for code page 936, by hand for UTF-32.
#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "output_os.h"

namespace yaroutput {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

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
    const auto c = static_cast<uint32_t>(unit);
    const bool valid = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (valid) {
      AppendUtf8(static_cast<char32_t>(c), &out);
    } else {
      out += kReplacementCharacter;
    }
  }
  return out;
}

}  // namespace yaroutput
