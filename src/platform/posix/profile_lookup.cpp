#include "platform/posix/profile_lookup.h"

#include <algorithm>
#include <optional>

#include "platform/ansi_text.h"

namespace tavelin::platform::posix {
namespace {

// GetPrivateProfileStringA trims these around names and values (blank, tab, and, as
// observed under Wine, vertical tab, form feed and Ctrl-Z); no other byte is a blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare with ASCII case folding only: other bytes must be equal.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Cuts `value` to the buffer the way the Windows lookup copies a found value or a default:
// a value whose first and last characters are the same quote loses the opening quote before
// the cut, and loses its last remaining character when the buffer held all of the rest.
// That is the closing quote, except when the buffer is exactly one byte short of holding
// it: then, as observed under Wine, the last character of the text inside goes instead.
std::string CopyOut(std::string_view value, uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  const bool quoted = value.size() >= 2 && IsQuote(value.front()) &&
                      value.back() == value.front();
  if (quoted) value.remove_prefix(1);
  std::string out(value.substr(0, std::min<size_t>(value.size(), bufferSize - 1)));
  if (quoted && bufferSize >= value.size() && !out.empty()) out.pop_back();
  return out;
}

// A default loses its trailing spaces (not tabs), but never its first character: a default
// of spaces only keeps one, as observed under Wine.
std::string_view TrimDefault(const char* defaultValue) {
  std::string_view text = defaultValue != nullptr ? defaultValue : "";
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Takes the next line off `text`: everything up to the next CR or LF; the run of CRs and
// LFs after it goes too, so CRLF, CR and LF all end a line and empty lines vanish.
std::string_view NextLine(std::string_view& text) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(0, end);
  size_t next = text.find_first_not_of("\r\n", end);
  text.remove_prefix(next == std::string_view::npos ? text.size() : next);
  return line;
}

// As observed under Wine, the Windows lookup keeps every section name, key name and value
// as a NUL-terminated string, so a NUL byte inside one ends it; the rest of it is lost.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// A file that starts with a byte order mark is text the Windows lookup decodes to UTF-16
// (the mark dropped; a last odd byte of a UTF-16 file ignored) and then answers in the ANSI
// code page, which on POSIX is UTF-8. Wine reads a UTF-16BE mark too, so this does. A file
// without a mark is bytes in the ANSI code page, read as they are: nullopt.
std::optional<std::string> DecodeMarkedText(std::string_view bytes) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  constexpr std::string_view kUtf16LeMark = "\xFF\xFE", kUtf16BeMark = "\xFE\xFF";
  // UTF-8 is decoded too, so what is not UTF-8 after the mark becomes U+FFFD, as Windows
  // decodes it, and the answer is valid UTF-8.
  if (bytes.starts_with(kUtf8Mark)) return WideToAnsi(AnsiToWide(bytes.substr(kUtf8Mark.size())));
  const bool littleEndian = bytes.starts_with(kUtf16LeMark);
  if (!littleEndian && !bytes.starts_with(kUtf16BeMark)) return std::nullopt;
  bytes.remove_prefix(kUtf16LeMark.size());  // as long as the big-endian one
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(littleEndian ? first | second << 8 : first << 8 | second);
  }
  // An unpaired surrogate becomes '?', as the Windows conversion to the code page makes it.
  return WideToAnsi(text);
}

// A value of decoded text that the buffer cut inside a character loses what is left of that
// character, so the answer stays valid UTF-8 for the conversions to UTF-16 that follow (a
// file name becomes a path). Where the Windows code page has one byte a character, as under
// Wine here, no cut falls inside one.
void DropPartialCharacter(std::string& value) {
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  size_t start = value.size();
  while (start > 0 && continuation(value[start - 1])) --start;
  if (start == 0) return;
  const auto lead = static_cast<unsigned char>(value[start - 1]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (value.size() - (start - 1) < length) value.resize(start - 1);
}

// The value of `key` in `section` as the file holds it (trimmed, still quoted, not cut), or
// nullopt when the section or the key is not there.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view wantedSection,
                                          std::string_view wantedKey) {
  // Lines above the first header form a section whose name is empty.
  bool inSection = wantedSection.empty();
  while (!text.empty()) {
    const std::string_view line = Trim(NextLine(text));
    if (line.empty()) continue;

    // A header runs from '[' to the last ']' of the line; whatever follows is ignored. A
    // '[' line without a later ']' is an ordinary line.
    const size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos && close > 0) {
      // Only the first section of a name is searched.
      if (inSection) return std::nullopt;
      inSection = SameName(UpToNul(Trim(line.substr(1, close - 1))), wantedSection);
      continue;
    }
    if (!inSection) continue;

    // There is no comment syntax: a line such as ";k=v" is a key whose name starts with ';',
    // which no one asks for. So a ';' line reads as a comment, after leading blanks too.
    const size_t equals = line.find('=');
    if (!SameName(UpToNul(Trim(line.substr(0, equals))), wantedKey)) continue;
    // The first line with the key's name decides, even a bare name without '=': it has no
    // value, so the default comes back and a later "k=v" stays hidden.
    if (equals == std::string_view::npos) return std::nullopt;
    // Blanks go before the NUL cut: "v \0x" is "v ".
    return UpToNul(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

}  // namespace

std::string ProfileDefault(const char* defaultValue, uint32_t bufferSize) {
  return CopyOut(TrimDefault(defaultValue), bufferSize);
}

std::string LookUpProfileString(std::string_view text, const char* section, const char* key,
                                const char* defaultValue, uint32_t bufferSize) {
  const std::optional<std::string> decoded = DecodeMarkedText(text);
  const std::optional<std::string_view> value =
      FindValue(decoded ? *decoded : text, Trim(section), Trim(key));
  if (!value) return ProfileDefault(defaultValue, bufferSize);
  std::string out = CopyOut(*value, bufferSize);
  if (decoded) DropPartialCharacter(out);
  return out;
}

}  // namespace tavelin::platform::posix
