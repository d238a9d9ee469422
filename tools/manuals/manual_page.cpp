#include "manual_page.h"

#include <sstream>
#include <vector>

namespace tavelin::command_line {
namespace {

// Text as man(7) shows it literally: a backslash is \e, every hyphen \- (so that options
// and commands can be copied from the page), and a line that would start with a request
// character is guarded with \&.
std::string Escaped(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string Lines(const std::string& text) {
  std::string out = Escaped(WithCoresAs(text, ""));
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Lines kept as they are, one a line (usage forms, exit statuses).
std::string Verbatim(const std::string& text) { return ".nf\n" + Lines(text) + ".fi\n"; }

std::string OptionLabel(const Program& program, const CLI::Option* option) {
  std::string label;
  for (const std::string& spelling : program.SpellingsOf(option)) {
    label += (label.empty() ? "" : ", ") + std::string("\\fB") + Escaped(spelling) + "\\fR";
  }
  const std::string value = Program::ValueOf(option);
  if (!value.empty()) label += " \\fI" + Escaped(value) + "\\fR";
  return label;
}

std::string UsageLines(const Program& program, const CLI::App& app) {
  std::string out = ".nf\n";
  const std::string name = program.Name() + (program.IsProgram(app) ? "" : " " + app.get_name());
  for (const std::string& form : program.UsageForms(app)) {
    out += "\\fB" + Escaped(name) + "\\fR " + Escaped(form) + "\n";
  }
  return out + ".fi\n";
}

// Whether two commands say the same (both nothing, or the same text).
bool Same(const char* one, const char* other) {
  return one == nullptr ? other == nullptr : other != nullptr && std::string(one) == other;
}

std::string CommandSection(const Program& program, const CLI::App& command,
                           const CommandTexts* previous) {
  const CommandTexts& texts = program.TextsOf(command);
  const std::string operands = Program::OperandsOf(command);
  std::string out = ".SS " + Escaped(command.get_name()) +
                    (operands.empty() ? "" : " " + Escaped(operands)) + "\n";
  out += Lines(command.get_description()) + ".PP\n" + UsageLines(program, command);
  std::string taken;
  for (const CLI::Option* option : program.OptionsOf(command)) {
    if (program.IsHelpOption(option)) continue;
    if (texts.ownWording != nullptr && program.NameOf(option) == texts.ownOption) {
      out += ".TP\n" + OptionLabel(program, option) + "\n" + Lines(texts.ownWording);
    } else {
      taken += (taken.empty() ? "" : ", ") + std::string("\\fB") + Escaped(program.NameOf(option)) +
               "\\fR";
    }
  }
  if (!taken.empty()) out += ".PP\nOptions: " + taken + " (see OPTIONS).\n";
  // Notes and exit statuses that several commands share are said at the first of them.
  const bool sameNotes = previous != nullptr && Same(previous->notes, texts.notes);
  if (texts.notes != nullptr && !sameNotes) out += ".PP\n" + Lines(texts.notes);
  const bool sameStatus = previous != nullptr && Same(previous->exitStatus, texts.exitStatus);
  if (texts.exitStatus != nullptr && !sameStatus) {
    out += ".PP\nExit status:\n" + Verbatim(texts.exitStatus);
  }
  return out;
}

// A term in bold; a page reference's section number "(1)" stays plain, as man(7) writes it.
std::string Term(const std::string& term) {
  const size_t open = term.size() >= 3 && term.back() == ')' ? term.rfind('(') : std::string::npos;
  if (open == std::string::npos || open == 0) return "\\fB" + Escaped(term) + "\\fR";
  return "\\fB" + Escaped(term.substr(0, open)) + "\\fR" + Escaped(term.substr(open));
}

std::string Section(const ManualSection& section) {
  std::string out = ".SH " + Escaped(section.title) + "\n";
  if (section.lead != nullptr) out += Lines(section.lead);
  for (const ManualItem& item : section.items) {
    out += ".TP\n" + Term(item.term) + "\n";
    if (item.text != nullptr) out += Lines(item.text);
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string ManualPage(const Program& program, std::span<const ManualSection> sections) {
  const CLI::App& app = program.App();
  const CommandTexts& texts = program.TextsOf(app);
  std::string page =
      ".\\\" Made from the program's command table and its manual texts "
      "(tools/manuals); edit those, not this page.\n";
  page += ".TH " + Escaped(Upper(program.Name())) + " 1 \"\" \"" + Escaped(program.Name()) + " " +
          Escaped(program.Version()) + "\" \"User Commands\"\n";
  page += ".nh\n.ad l\n";  // commands and paths are neither hyphenated nor stretched
  page += ".SH NAME\n" + Escaped(program.Name()) + " \\- " +
          Escaped(texts.summary == nullptr ? "" : texts.summary) + "\n";
  page += ".SH SYNOPSIS\n" + UsageLines(program, app);
  page += ".SH DESCRIPTION\n" + Lines(app.get_description());
  if (texts.notes != nullptr) page += ".PP\n" + Lines(texts.notes);
  page += ".SH COMMANDS\n";
  const CommandTexts* previous = nullptr;
  for (const Command* command : program.Commands()) {
    page += CommandSection(program, *command, previous);
    previous = &program.TextsOf(*command);
  }
  page += ".SH OPTIONS\n";
  for (const CLI::Option* option : app.get_options()) {
    page += ".TP\n" + OptionLabel(program, option) + "\n" + Lines(option->get_description());
  }
  if (texts.exitStatus != nullptr) page += ".SH EXIT STATUS\n" + Verbatim(texts.exitStatus);
  for (const ManualSection& section : sections) page += Section(section);
  return page;
}

}  // namespace tavelin::command_line
