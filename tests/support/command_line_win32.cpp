#include "support/command_line_win32.h"

#include "platform/host_services.h"

namespace tavelin::testing {
namespace {

std::wstring Quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only in front of a quote.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows: the backslashes before it are doubled.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

std::wstring WindowsCommandLine(const std::filesystem::path& program,
                                const std::vector<std::string>& words) {
  // The C runtime takes the program's name up to the next quote, without escapes; a path
  // holds no quote.
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::string& word : words) {
    const std::u16string wide = platform::Utf8ToWide(word);
    line += L" " + Quoted(std::wstring(wide.begin(), wide.end()));
  }
  return line;
}

}  // namespace tavelin::testing
