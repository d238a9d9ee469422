// A program's manual page (man(7) markup), made at build time by walking the same app as its
// help, so the two cannot part: its name line, synopsis, description, each command with its
// usage, options and notes, every option, and the exit status; then the sections the
// command model has no place for (environment, files, examples, see also), from a table of
// their own texts.
#pragma once

#include <span>
#include <string>

#include "common/command_line.h"

namespace tavelin::command_line {

// One entry of a section: a term in bold (a variable, a path, a command line, a page such
// as "tavelin(1)", whose number stays plain) and what it says, or null for the term alone.
struct ManualItem {
  const char* term = nullptr;
  const char* text = nullptr;
};

// A section after the exit status: its title ("ENVIRONMENT"), a paragraph over its
// entries (or null), its entries.
struct ManualSection {
  const char* title = nullptr;
  const char* lead = nullptr;
  std::span<const ManualItem> items;
};

std::string ManualPage(const Program& program, std::span<const ManualSection> sections);

}  // namespace tavelin::command_line
