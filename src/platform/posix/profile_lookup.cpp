#include "platform/posix/profile_lookup.h"

#include <algorithm>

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

}  // namespace

std::string ProfileDefault(const char* defaultValue, uint32_t bufferSize) {
  return CopyOut(TrimDefault(defaultValue), bufferSize);
}

std::string LookUpProfileString(std::string_view text, const char* section, const char* key,
                                const char* defaultValue, uint32_t bufferSize) {
  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  const std::string notFound = ProfileDefault(defaultValue, bufferSize);

  // After a UTF-8 byte order mark the Windows lookup reads the file as UTF-8 and answers in
  // the ANSI code page. Here that code page is UTF-8, so dropping the mark is all it takes.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());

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
      if (inSection) return notFound;
      inSection = SameName(Trim(line.substr(1, close - 1)), wantedSection);
      continue;
    }
    if (!inSection) continue;

    // There is no comment syntax: a line such as ";k=v" is a key whose name starts with ';',
    // which no one asks for. So a ';' line reads as a comment, after leading blanks too.
    const size_t equals = line.find('=');
    if (!SameName(Trim(line.substr(0, equals)), wantedKey)) continue;
    // The first line with the key's name decides, even a bare name without '=': it has no
    // value, so the default comes back and a later "k=v" stays hidden.
    if (equals == std::string_view::npos) return notFound;
    return CopyOut(Trim(line.substr(equals + 1)), bufferSize);
  }
  return notFound;
}

}  // namespace tavelin::platform::posix
