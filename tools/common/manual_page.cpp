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
    // The guard goes out before the character, so ".x" becomes "\&.x"; without it the formatter
    // would take the line for a request and not print it.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Judged by the input character, not by what was written, so the first character after each
    // line break is checked again.
    lineStart = c == '\n';
  }
  return out;
}

// The "{cores}" marker is replaced by nothing, as the page is made at build time and can't know
// the reader's computer. Text that isn't empty ends in a line break, so that a request appended
// next, such as .PP or .fi, starts its own line; empty text stays empty.
std::string Lines(const std::string& text) {
  std::string out = Escaped(WithCoresAs(text, ""));
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Lines kept as they are, one a line (usage forms, exit statuses).
std::string Verbatim(const std::string& text) { return ".nf\n" + Lines(text) + ".fi\n"; }

// Each part is escaped before the font codes go round it; escaping the whole label would turn
// "\fB" into "\efB". An option --x with alias -y and value DIR gives "\fB\-\-x\fR, \fB\-y\fR
// \fIDIR\fR".
std::string OptionLabel(const OptionEntry& option) {
  std::string label = "\\fB" + Escaped(option.name) + "\\fR";
  if (option.alias != nullptr) label += ", \\fB" + Escaped(option.alias) + "\\fR";
  if (option.value != nullptr) label += " \\fI" + Escaped(option.value) + "\\fR";
  return label;
}

// Filling is off between .nf and .fi, so each usage form keeps a line of its own.
std::string UsageLines(const ProgramTable& table, const CommandEntry& entry, bool isProgram) {
  std::string out = ".nf\n";
  const std::string name = std::string(table.name) + (isProgram ? "" : " " + std::string(entry.name));
  for (const std::string& form : UsageForms(table, entry)) {
    out += "\\fB" + Escaped(name) + "\\fR " + Escaped(form) + "\n";
  }
  return out + ".fi\n";
}

// `previous` is the entry just before this one in the table, null for the first. `operands` is
// dereferenced, so a command without any needs an empty string, not null.
std::string CommandSection(const ProgramTable& table, const CommandEntry& entry,
                           const CommandEntry* previous) {
  std::string out = ".SS " + Escaped(entry.name) +
                    (*entry.operands == '\0' ? "" : " " + Escaped(entry.operands)) + "\n";
  out += Lines(entry.description) + ".PP\n" + UsageLines(table, entry, false);
  std::string taken;
  for (const OptionEntry& option : table.options) {
    if (!entry.Takes(option.id) || option.id == table.helpOption) continue;
    // An option the command words its own way gets a full entry here; the others are only
    // collected by name and listed after the loop, with a pointer to OPTIONS.
    if (entry.ownWording.help != nullptr && entry.ownWording.option == option.id) {
      out += ".TP\n" + OptionLabel(option) + "\n" + Lines(entry.ownWording.help);
    } else {
      taken += (taken.empty() ? "" : ", ") + std::string("\\fB") + Escaped(option.name) + "\\fR";
    }
  }
  if (!taken.empty()) out += ".PP\nOptions: " + taken + " (see OPTIONS).\n";
  // Notes and exit statuses that several commands share are said at the first of them.
  const bool sameNotes = previous != nullptr && previous->notes == entry.notes;
  if (entry.notes != nullptr && !sameNotes) out += ".PP\n" + Lines(entry.notes);
  // Like the notes, compared by pointer and with the preceding command only: an entry in between
  // with another status makes the text appear again.
  const bool sameStatus = previous != nullptr && previous->exitStatus == entry.exitStatus;
  if (entry.exitStatus != nullptr && !sameStatus) {
    out += ".PP\nExit status:\n" + Verbatim(entry.exitStatus);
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

// Changes ASCII letters only, whatever the locale; digits and hyphens pass through. It runs before
// escaping, since afterwards it would also alter the letters of escape codes.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string ManualPage(const ProgramTable& table, std::span<const ManualSection> sections) {
  const CommandEntry& program = table.program;
  std::string page =
      ".\\\" Made from the program's command table and its manual texts "
      "(tools/manuals); edit those, not this page.\n";
  page += ".TH " + Escaped(Upper(table.name)) + " 1 \"\" \"" + Escaped(table.name) + " " +
          Escaped(table.version) + "\" \"User Commands\"\n";
  page += ".nh\n.ad l\n";  // commands and paths are neither hyphenated nor stretched
  page += ".SH NAME\n" + Escaped(table.name) + " \\- " +
          Escaped(program.summary == nullptr ? "" : program.summary) + "\n";
  page += ".SH SYNOPSIS\n" + UsageLines(table, program, true);
  page += ".SH DESCRIPTION\n" + Lines(program.description);
  if (program.notes != nullptr) page += ".PP\n" + Lines(program.notes);
  page += ".SH COMMANDS\n";
  const CommandEntry* previous = nullptr;
  for (const CommandEntry& entry : table.commands) {
    page += CommandSection(table, entry, previous);
    previous = &entry;
  }
  page += ".SH OPTIONS\n";
  for (const OptionEntry& option : table.options) {
    page += ".TP\n" + OptionLabel(option) + "\n" + Lines(option.help);
  }
  if (program.exitStatus != nullptr) page += ".SH EXIT STATUS\n" + Verbatim(program.exitStatus);
  for (const ManualSection& section : sections) page += Section(section);
  return page;
}

}  // namespace tavelin::command_line
