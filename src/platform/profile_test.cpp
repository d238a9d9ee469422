// One table of INI lookups, run through the platform interface: the Windows build answers
// with GetPrivateProfileStringA and GetPrivateProfileStringW (under Wine here), the POSIX
// build with our own lookup, so both builds and both kinds of path are held to the same rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/profile.h"
#include "support/common.h"

namespace tavelin::platform {
namespace {

// Which build a row is known not to hold on; the row's comment says why.
enum class Skip { kNone, kOnWindows, kOnPosix };

// What lies at the path when the row has no text.
enum class Path { kNothing, kFolder };

// The bytes of a row's file, NUL bytes included; nullptr: there is no file.
struct FileBytes {
  FileBytes(std::nullptr_t) {}
  // A literal's every byte but its terminator, so a NUL inside the text stays in the file.
  template <size_t N>
  FileBytes(const char (&text)[N]) : bytes(std::string(text, N - 1)) {}
  FileBytes(std::string text) : bytes(std::move(text)) {}
  std::optional<std::string> bytes;
};

// UTF-16 text as a file holds it, each unit low byte first (Utf16Le) or high byte first.
std::string Utf16(std::u16string_view text, bool littleEndian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? low : high;
    bytes += littleEndian ? high : low;
  }
  return bytes;
}
std::string Utf16Le(std::u16string_view text) { return Utf16(text, true); }
std::string Utf16Be(std::u16string_view text) { return Utf16(text, false); }

struct ProfileCase {
  FileBytes text;
  const char* section;
  const char* key;
  const char* defaultValue;
  uint32_t bufferSize;
  const char* expected;
  FileBytes rewrittenText = nullptr;  // when set: look up once, rewrite the file, expect
                                      // `expected` from a second lookup
  Skip skip = Skip::kNone;
  Path missing = Path::kNothing;
};

const ProfileCase kCases[] = {
    // 1. Names match regardless of case; ASCII case folding only.
    // Section and key written in another case than asked for.
    {"[SeCtIoN]\nKeY=v\n", "section", "KEY", "d", 64, "v"},
    // Latin-1 capital E-acute in the file, small e-acute asked for: not the same name.
    {"[\xC9]\nk=v\n", "\xE9", "k", "d", 64, "d"},
    // Latin-1 capital E-acute as a key, small e-acute asked for: not the same name.
    {"[s]\n\xC9=v\n", "s", "\xE9", "d", 64, "d"},

    // 2. Blanks and tabs around names and values are trimmed; blanks inside are kept.
    // Blanks and tabs on both sides of the key and of the value.
    {"[s]\n \t k \t= \t v \t\n", "s", "k", "d", 64, "v"},
    // Blanks inside a value and inside a key are kept.
    {"[s]\na b =  x  y  \n", "s", "a b", "d", 64, "x  y"},
    // Vertical tab, form feed and Ctrl-Z are trimmed like blanks.
    {"[s]\n\vk\f=\f\vv\x1A\n", "s", "k", "d", 64, "v"},
    // A no-break space (0xA0 in the ANSI code page of this Wine) is not a blank.
    {"[s]\nk=v\xA0\n", "s", "k", "d", 64, "v\xA0"},
    // Blanks around the asked-for names are trimmed too.
    {"[s]\nk=v\n", " \ts ", "\t k ", "d", 64, "v"},
    // Blanks inside the brackets of a header are not part of the name.
    {"[ section1 ]\nk=v\n", "section1", "k", "d", 64, "v"},
    // Blanks before a header.
    {"  \t[s]\nk=v\n", "s", "k", "d", 64, "v"},
    // Text after the closing bracket does not spoil the header.
    {"[s] junk\nk=v\n", "s", "k", "d", 64, "v"},
    // The name runs to the last ']' of the line ...
    {"[a]b] c\nk=v\n", "a]b", "k", "d", 64, "v"},
    // ... so the text before an inner ']' is not the name.
    {"[a]b] c\nk=v\n", "a", "k", "d", 64, "d"},
    // An empty header does not reopen the unnamed section above the first header: only the
    // first section of a name is searched.
    {"[s]\n[]\nk=v\n", "", "k", "d", 64, "d"},
    // A header without its closing bracket names no section ...
    {"[broken\nk=v\n", "broken", "k", "d", 64, "d"},
    // ... so the keys below it still belong to the section before it.
    {"[s]\n[broken\nk=v\n", "s", "k", "d", 64, "v"},
    // Keys above the first header do not belong to the first section ...
    {"k=top\n[s]\nx=1\n", "s", "k", "d", 64, "d"},
    // ... but to a section with an empty name.
    {"k=top\n[s]\nx=1\n", "", "k", "d", 64, "top"},

    // 3. A matching pair of quotes around the value is removed, before the value is cut.
    // Double quotes.
    {"[s]\nk=\"v\"\n", "s", "k", "d", 64, "v"},
    // Single quotes, with blanks inside kept.
    {"[s]\nk=' v '\n", "s", "k", "d", 64, " v "},
    // Quotes outside the trimmed blanks still pair up.
    {"[s]\nk=  \"v\"  \n", "s", "k", "d", 64, "v"},
    // An empty pair gives "".
    {"[s]\nk=\"\"\n", "s", "k", "d", 64, ""},
    // A lone quote is the whole value.
    {"[s]\nk=\"\n", "s", "k", "d", 64, "\""},
    // The last character is not the opening quote: kept as written.
    {"[s]\nk=\"a\" b\n", "s", "k", "d", 64, "\"a\" b"},
    // No closing quote: kept as written.
    {"[s]\nk=\"x\n", "s", "k", "d", 64, "\"x"},
    // Quotes that differ: kept as written.
    {"[s]\nk=\"x'\n", "s", "k", "d", 64, "\"x'"},
    // Quoted and cut: the opening quote does not take a place in the buffer.
    {"[s]\nk=\"abcdef\"\n", "s", "k", "d", 4, "abc"},
    // Quoted, room for exactly the inner text and its terminator: one character short, as
    // observed under Wine (the closing quote is dropped by position, after the cut).
    {"[s]\nk=\"abcdef\"\n", "s", "k", "d", 7, "abcde"},
    // The same, one character inside the quotes: nothing is left.
    {"[s]\nk=\"a\"\n", "s", "k", "d", 2, ""},
    // Quoted, room for the inner text, the closing quote and the terminator.
    {"[s]\nk=\"abcdef\"\n", "s", "k", "d", 8, "abcdef"},

    // 4. A line starting with ';' is a comment; '#' is not special; no end-of-line comments.
    // A commented-out key.
    {"[s]\n;k=v\n", "s", "k", "d", 64, "d"},
    // A comment after leading blanks.
    {"[s]\n  ;k=v\n", "s", "k", "d", 64, "d"},
    // There is no comment syntax: the line is a key whose name starts with ';'.
    {"[s]\n  ;k=v\n", "s", ";k", "d", 64, "v"},
    // A commented-out header does not end the section above it.
    {"[s]\n;[t]\nk=v\n", "s", "k", "d", 64, "v"},
    // '#' starts an ordinary key name.
    {"[s]\n#k=v\n", "s", "#k", "d", 64, "v"},
    // ';' inside a value is part of the value.
    {"[s]\nk=v ; c\n", "s", "k", "d", 64, "v ; c"},

    // 5. The value is cut to n - 1 bytes; n = 1 gives "".
    // Longer than the buffer.
    {"[s]\nk=abcdef\n", "s", "k", "d", 4, "abc"},
    // Exactly n - 1 bytes long.
    {"[s]\nk=abcdef\n", "s", "k", "d", 7, "abcdef"},
    // One byte too long.
    {"[s]\nk=abcdef\n", "s", "k", "d", 6, "abcde"},
    // Room for the terminator only.
    {"[s]\nk=abcdef\n", "s", "k", "d", 1, ""},
    // No room at all: nothing.
    {"[s]\nk=abcdef\n", "s", "k", "d", 0, ""},
    // The default is cut the same way.
    {"[s]\n", "s", "k", "abcdef", 4, "abc"},

    // 6. The first of two keys, and the first of two sections, with the same name wins.
    // Two keys named alike, in different case.
    {"[s]\nk=first\nK=second\n", "s", "k", "d", 64, "first"},
    // The key only in the second section of that name is not found.
    {"[s]\na=1\n[S]\nk=v\n", "s", "k", "d", 64, "d"},
    // The first section's key wins over the second's.
    {"[s]\nk=first\n[t]\n[s]\nk=second\n", "s", "k", "d", 64, "first"},

    // 7. A line without '=' is no key; "k=" is ""; the value runs from the first '='.
    // A bare name.
    {"[s]\nk\n", "s", "k", "d", 64, "d"},
    // A bare name hides a later key of that name: the first line with the name decides.
    {"[s]\nK\nk=v\n", "s", "k", "d", 64, "d"},
    // An empty name before '=' is the key with an empty name.
    {"[s]\n=v\n", "s", "", "d", 64, "v"},
    // An empty value is found and is "".
    {"[s]\nk=\n", "s", "k", "d", 64, ""},
    // Only blanks after '='.
    {"[s]\nk=  \t\n", "s", "k", "d", 64, ""},
    // Further '=' belong to the value.
    {"[s]\na=b=c\n", "s", "a", "d", 64, "b=c"},

    // 8. A missing file, section or key gives the default.
    // No file.
    {nullptr, "s", "k", "d", 64, "d"},
    // A folder where the file should be.
    {nullptr, "s", "k", "d", 64, "d", nullptr, Skip::kNone, Path::kFolder},
    // An empty file.
    {"", "s", "k", "d", 64, "d"},
    // No such section.
    {"[t]\nk=v\n", "s", "k", "d", 64, "d"},
    // No such key.
    {"[s]\nj=v\n", "s", "k", "d", 64, "d"},
    // The key is in another section.
    {"[t]\nk=v\n[s]\n", "s", "k", "d", 64, "d"},

    // 9. A null default is ""; trailing spaces of the default go, nothing else.
    // Null default, key missing.
    {"[s]\n", "s", "k", nullptr, 64, ""},
    // Null default, no file.
    {nullptr, "s", "k", nullptr, 64, ""},
    // Trailing spaces removed.
    {"[s]\n", "s", "k", "def   ", 64, "def"},
    // A trailing tab is kept.
    {"[s]\n", "s", "k", "def\t", 64, "def\t"},
    // Leading blanks are kept.
    {"[s]\n", "s", "k", "  def", 64, "  def"},
    // Only the spaces after the tab go.
    {"[s]\n", "s", "k", "def \t  ", 64, "def \t"},
    // A default of spaces only keeps its first space (observed under Wine).
    {"[s]\n", "s", "k", "   ", 64, " "},
    // A quoted default loses its quotes like a value, when the file exists ...
    {"[s]\n", "s", "k", "\"q\"", 64, "q"},
    // ... including the short cut of a buffer just big enough for the inner text.
    {"[s]\n", "s", "k", "\"abcdef\"", 7, "abcde"},
    // With no file, the default is trimmed and unquoted all the same.
    {nullptr, "s", "k", "\"q\"  ", 64, "q"},
    // A found value is not affected by the default's trimming.
    {"[s]\nk=v\n", "s", "k", "def  ", 64, "v"},

    // 10. CRLF, CR and LF line ends; a last line without one.
    // CRLF.
    {"[s]\r\nj=1\r\nk=v\r\n", "s", "k", "d", 64, "v"},
    // CR only.
    {"[s]\rj=1\rk=v\r", "s", "k", "d", 64, "v"},
    // LF only, no line end after the last line.
    {"[s]\nj=1\nk=v", "s", "k", "d", 64, "v"},
    // Mixed, with empty lines between.
    {"[s]\r\n\r\n\rj=1\n\n\r\nk=v", "s", "k", "d", 64, "v"},
    // A header as the last line of the file, without line end.
    {"k=v\n[s]", "s", "k", "d", 64, "d"},

    // 11. A file without a byte order mark is bytes, which pass through unchanged.
    // UTF-8 text in a name and a value.
    {"[s\xC3\xA9]\nk=\xC3\xA9t\xC3\xA9\n", "s\xC3\xA9", "k", "d", 64, "\xC3\xA9t\xC3\xA9"},
    // Single high bytes in a value, including ones code page 1252 leaves undefined.
    {"[s]\nk=\x81\x8D\x8F\x90\x9D\n", "s", "k", "d", 64, "\x81\x8D\x8F\x90\x9D"},
    // Single high bytes in a value.
    {"[s]\nk=\x80\xA0\xFF\n", "s", "k", "d", 64, "\x80\xA0\xFF"},

    // A file that starts with a byte order mark is text: the Windows lookup decodes it to
    // UTF-16 and answers in the ANSI code page, 1252 under this Wine and UTF-8 on POSIX.
    // Where a character differs between the two, a row holds for one build and its twin
    // below it for the other.
    // A UTF-8 byte order mark does not spoil the first header.
    {"\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "d", 64, "v"},
    // After a UTF-8 byte order mark the Windows lookup decodes the file as UTF-8 and answers
    // in the ANSI code page (1252 here), so e-acute comes back as one byte ...
    {"\xEF\xBB\xBF[s]\nk=\xC3\xA9\n", "s", "k", "d", 64, "\xE9", nullptr, Skip::kOnPosix},
    // ... while on POSIX that code page is UTF-8 itself and the bytes come back unchanged.
    {"\xEF\xBB\xBF[s]\nk=\xC3\xA9\n", "s", "k", "d", 64, "\xC3\xA9", nullptr, Skip::kOnWindows},
    // A UTF-8 mark is not part of the first line: a key above the first header is found.
    {"\xEF\xBB\xBFk=v\n[s]\n", "", "k", "d", 64, "v"},
    // After a UTF-8 mark, a character 1252 lacks is '?' there ...
    {"\xEF\xBB\xBF[s]\nk=\xE4\xB8\xAD\n", "s", "k", "d", 64, "?", nullptr, Skip::kOnPosix},
    // ... and itself in UTF-8.
    {"\xEF\xBB\xBF[s]\nk=\xE4\xB8\xAD\n", "s", "k", "d", 64, "\xE4\xB8\xAD", nullptr,
     Skip::kOnWindows},
    // After a UTF-8 mark, a byte that is not UTF-8 decodes as U+FFFD: '?' in 1252 ...
    {"\xEF\xBB\xBF[s]\nk=\xC3(\n", "s", "k", "d", 64, "?(", nullptr, Skip::kOnPosix},
    // ... and U+FFFD itself in UTF-8.
    {"\xEF\xBB\xBF[s]\nk=\xC3(\n", "s", "k", "d", 64, "\xEF\xBF\xBD(", nullptr, Skip::kOnWindows},
    // UTF-16LE with its mark (what Notepad saves as "Unicode"), CRLF line ends.
    {Utf16Le(u"\uFEFF[s]\r\nk=v\r\n"), "s", "k", "d", 64, "v"},
    // The usual rules hold in such a file: case, blanks, quotes.
    {Utf16Le(u"\uFEFF[SeC]\n \t k \t= \"v w\" \n"), "sec", "K", "d", 64, "v w"},
    // A value outside ASCII comes back in the code page: one byte in 1252 ...
    {Utf16Le(u"\uFEFF[s]\nk=\u00E9\n"), "s", "k", "d", 64, "\xE9", nullptr, Skip::kOnPosix},
    // ... two in UTF-8.
    {Utf16Le(u"\uFEFF[s]\nk=\u00E9\n"), "s", "k", "d", 64, "\xC3\xA9", nullptr, Skip::kOnWindows},
    // A section name outside ASCII matches the name asked for in the code page: 1252 ...
    {Utf16Le(u"\uFEFF[\u00E9]\nk=v\n"), "\xE9", "k", "d", 64, "v", nullptr, Skip::kOnPosix},
    // ... or UTF-8.
    {Utf16Le(u"\uFEFF[\u00E9]\nk=v\n"), "\xC3\xA9", "k", "d", 64, "v", nullptr, Skip::kOnWindows},
    // A character 1252 lacks becomes '?' there ...
    {Utf16Le(u"\uFEFF[s]\nk=\u4E2D\n"), "s", "k", "d", 64, "?", nullptr, Skip::kOnPosix},
    // ... and is itself in UTF-8.
    {Utf16Le(u"\uFEFF[s]\nk=\u4E2D\n"), "s", "k", "d", 64, "\xE4\xB8\xAD", nullptr,
     Skip::kOnWindows},
    // A character outside the BMP (a surrogate pair) is two '?' in 1252 ...
    {Utf16Le(u"\uFEFF[s]\nk=\U0001F600\n"), "s", "k", "d", 64, "??", nullptr, Skip::kOnPosix},
    // ... and one four-byte character in UTF-8.
    {Utf16Le(u"\uFEFF[s]\nk=\U0001F600\n"), "s", "k", "d", 64, "\xF0\x9F\x98\x80", nullptr,
     Skip::kOnWindows},
    // An unpaired surrogate is '?' on both.
    {Utf16Le(std::u16string(u"\uFEFF[s]\nk=a") + char16_t{0xD800} + u"b\n"), "s", "k", "d", 64,
     "a?b"},
    // An ideographic space is no blank. 1252 has no such character and Wine's conversion
    // puts an ordinary space in its place ...
    {Utf16Le(u"\uFEFF[s]\nk=v\u3000\n"), "s", "k", "d", 64, "v ", nullptr, Skip::kOnPosix},
    // ... while UTF-8 keeps it.
    {Utf16Le(u"\uFEFF[s]\nk=v\u3000\n"), "s", "k", "d", 64, "v\xE3\x80\x80", nullptr,
     Skip::kOnWindows},
    // The value is cut to the buffer as in any file.
    {Utf16Le(u"\uFEFF[s]\nk=abcdef\n"), "s", "k", "d", 4, "abc"},
    // So is a quoted one, with its short cut (see 3).
    {Utf16Le(u"\uFEFF[s]\nk=\"abcdef\"\n"), "s", "k", "d", 7, "abcde"},
    // A cut after a character of two UTF-8 bytes: whole in 1252 ...
    {Utf16Le(u"\uFEFF[s]\nk=a\u00E9\n"), "s", "k", "d", 3, "a\xE9", nullptr, Skip::kOnPosix},
    // ... inside it in UTF-8, where the half character goes.
    {Utf16Le(u"\uFEFF[s]\nk=a\u00E9\n"), "s", "k", "d", 3, "a", nullptr, Skip::kOnWindows},
    // The same with nothing before the character: one character in 1252 ...
    {Utf16Le(u"\uFEFF[s]\nk=\u00E9\u00E9\n"), "s", "k", "d", 2, "\xE9", nullptr, Skip::kOnPosix},
    // ... and nothing in UTF-8.
    {Utf16Le(u"\uFEFF[s]\nk=\u00E9\u00E9\n"), "s", "k", "d", 2, "", nullptr, Skip::kOnWindows},
    // A file of the mark alone.
    {Utf16Le(u"\uFEFF"), "s", "k", "d", 64, "d"},
    // An odd last byte of a UTF-16 file is ignored. Wine reads the byte after it too (past
    // the end of its buffer), so there the last character is whatever that byte makes: the
    // row holds where the reading is ours ...
    {Utf16Le(u"\uFEFF[s]\nk=v") + "\n", "s", "k", "d", 64, "v", nullptr, Skip::kOnWindows},
    // ... and in both builds the odd byte after the last line end breaks nothing before it.
    {Utf16Le(u"\uFEFF[s]\nk=v\n") + "x", "s", "k", "d", 64, "v"},
    // Only the first mark is dropped: a second one starts the first line, so "[s]" is no
    // header.
    {Utf16Le(u"\uFEFF\uFEFF[s]\nk=v\n"), "s", "k", "d", 64, "d"},
    // The UTF-16LE mark decides, whatever follows: single-byte text after it is read as
    // UTF-16 and holds no section [s].
    {"\xFF\xFE[s]\nk=v\n", "s", "k", "d", 64, "d"},
    // UTF-16 without a mark is read as single-byte text: the NUL high bytes end every name
    // (see 13), so there is no section [s].
    {Utf16Le(u"[s]\nk=v\n"), "s", "k", "d", 64, "d"},
    // UTF-16BE with its mark is read too, as Wine reads it.
    {Utf16Be(u"\uFEFF[s]\nk=v\n"), "s", "k", "d", 64, "v"},
    // A value outside ASCII in UTF-16BE: 1252 ...
    {Utf16Be(u"\uFEFF[s]\nk=\u00E9\n"), "s", "k", "d", 64, "\xE9", nullptr, Skip::kOnPosix},
    // ... and UTF-8.
    {Utf16Be(u"\uFEFF[s]\nk=\u00E9\n"), "s", "k", "d", 64, "\xC3\xA9", nullptr, Skip::kOnWindows},

    // 12. Nothing is cached: a lookup after the file was rewritten sees the new text.
    // The value changes between two lookups.
    {"[s]\nk=old\n", "s", "k", "d", 64, "brand new", "[s]\nk=brand new\n"},
    // The key disappears between two lookups.
    {"[s]\nk=old\n", "s", "k", "d", 64, "d", "[s]\n"},

    // 13. A NUL byte ends a name or a value (observed under Wine: it keeps them as
    // NUL-terminated strings, so the rest of the value is lost).
    // A NUL inside a value.
    {"[s]\nk=ab\0cd\n", "s", "k", "d", 64, "ab"},
    // The same in a UTF-16 file.
    {Utf16Le(std::u16string(u"\uFEFF[s]\nk=ab") + u'\0' + u"cd\n"), "s", "k", "d", 64, "ab"},
    // A NUL right after '=': the value is "".
    {"[s]\nk=\0cd\n", "s", "k", "d", 64, ""},
    // Blanks are trimmed from the whole value before the NUL ends it.
    {"[s]\nk=v \0x\n", "s", "k", "d", 64, "v "},
    // Quotes pair up on what is left: the closing quote is lost with the rest.
    {"[s]\nk=\"ab\0cd\"\n", "s", "k", "d", 64, "\"ab"},
    // A NUL inside a key name: the key is the part before it.
    {"[s]\nk\0x=v\n", "s", "k", "d", 64, "v"},
    // A line that starts with a NUL is a key with an empty name.
    {"[s]\n\0k=v\n", "s", "", "d", 64, "v"},
    // A NUL inside a section name: the section is the part before it.
    {"[s\0x]\nk=v\n", "s", "k", "d", 64, "v"},
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

TEST(ProfileTest, LooksUpAsTheTableSays) {
  const Skip here = kWindows ? Skip::kOnWindows : Skip::kOnPosix;
  const testing::ScratchFolder folder("profile");
  int skipped = 0;
  for (size_t row = 0; row < std::size(kCases); ++row) {
    const ProfileCase& c = kCases[row];
    if (c.skip == here) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE("row " + std::to_string(row) + " [" + c.section + "] " + c.key);
    const std::string path = (folder / ("row" + std::to_string(row) + ".ini")).string();
    if (c.text.bytes) WriteFile(path, *c.text.bytes);
    if (c.missing == Path::kFolder) std::filesystem::create_directory(path);
    // Each row through the narrow path and through the wide one: the same lookup.
    const std::u16string widePath = AnsiToWide(path);
    std::string actual = ReadProfileString(path, c.section, c.key, c.defaultValue, c.bufferSize);
    std::string wide =
        ReadProfileString(widePath, c.section, c.key, c.defaultValue, c.bufferSize);
    if (c.rewrittenText.bytes) {
      WriteFile(path, *c.rewrittenText.bytes);
      actual = ReadProfileString(path, c.section, c.key, c.defaultValue, c.bufferSize);
      wide = ReadProfileString(widePath, c.section, c.key, c.defaultValue, c.bufferSize);
    }
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(wide, c.expected) << "by the wide path";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  if (skipped > 0) std::cout << skipped << " row(s) do not apply to this build\n";
}

}  // namespace
}  // namespace tavelin::platform
