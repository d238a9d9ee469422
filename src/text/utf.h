// Unicode text between its three forms, UTF-8, UTF-16 and UTF-32 code points, for the places
// that convert it by hand: the POSIX platform layer (whose "ANSI code page" is UTF-8 and whose
// wchar_t is UTF-32), the development output library and the tests. Windows code converts
// through the OS instead. Depends on nothing but the standard library.
//
// Callers differ in what they make of text that is not well formed, so each function says
// what it does with it, and the whole-text conversions take the character that stands in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavelin::text {

// U+FFFD, the character Unicode keeps for what could not be decoded.
inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Whether `c` is a character: at most U+10FFFF and not a surrogate (U+D800 to U+DFFF).
constexpr bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// `c` when it is a character, else `replacement`.
constexpr char32_t ScalarOr(char32_t c, char32_t replacement) {
  return IsScalarValue(c) ? c : replacement;
}

// Appends the 1 to 4 bytes that UTF-8 gives a value of `c`'s size. Nothing is checked: a
// surrogate is written in three bytes and a value past U+10FFFF (below 0x200000) in four, as
// a lenient reader of escapes wants; callers that want characters only pass ScalarOr(c, ...).
void AppendUtf8(std::string& out, char32_t c);

// Appends a character as UTF-16: one unit, or a surrogate pair past U+FFFF.
void AppendUtf16(std::u16string& out, char32_t c);

// The character that a well-formed UTF-8 sequence at the front of `text` encodes, and the
// sequence's length in bytes. Length 0 when the front of `text` is no such sequence: a byte
// that starts none (a continuation byte, C0, C1, F5 to FF), a sequence cut short by the end
// of `text` or by a byte that does not continue it, an overlong form, a surrogate, or a
// value past U+10FFFF.
struct Utf8Sequence {
  char32_t character = 0;
  size_t length = 0;
};
Utf8Sequence DecodeUtf8(std::string_view text);

// UTF-16 to UTF-8: a surrogate pair becomes its character, an unpaired surrogate becomes
// `replacement` (a character).
std::string Utf16ToUtf8(std::u16string_view text, char32_t replacement);

// UTF-8 to UTF-16: where the text is not well formed (see DecodeUtf8), its first byte becomes
// `replacement` and decoding goes on at the next byte, so each byte of a bad sequence gets
// one replacement of its own.
std::u16string Utf8ToUtf16(std::string_view text, char32_t replacement);

}  // namespace tavelin::text
