// Writes both programs' manual pages and bash completions, from their command tables, into
// the folder it is given: share/man/man1/NAME.1 and share/bash-completion/completions/NAME.
// Run by the build (native builds: the files serve Linux and other POSIX systems).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <utility>

#include "cli/command_table.h"
#include "common/completion_script.h"
#include "common/manual_page.h"
#include "devkit/command_table.h"
#include "manuals/manual_texts.h"

namespace {

namespace fs = std::filesystem;
using tavelin::command_line::ManualSection;
using tavelin::command_line::ProgramTable;

bool Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "make_manuals: cannot write " << file.string() << "\n";
  return static_cast<bool>(out);
}

}  // namespace

// tavelin's table names the hook its version option runs, which looks up an installation;
// the pages only describe that option, so the generator links no lookup and says nothing.
std::string tavelin::cli::VersionDetails(const tavelin::command_line::CommandLine&) { return {}; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_manuals FOLDER\n";
    return 64;
  }
  const fs::path folder = argv[1];
  bool written = true;
  const std::pair<const ProgramTable*, std::span<const ManualSection>> programs[] = {
      {&tavelin::cli::CommandTable(), tavelin::manuals::HostProgramSections()},
      {&tavelin::devkit::CommandTable(), tavelin::manuals::DevkitProgramSections()}};
  for (const auto& [table, sections] : programs) {
    written = Write(folder / "share" / "man" / "man1" / (std::string(table->name) + ".1"),
                    tavelin::command_line::ManualPage(*table, sections)) && written;
    written = Write(folder / "share" / "bash-completion" / "completions" / table->name,
                    tavelin::command_line::CompletionScript(*table)) && written;
  }
  return written ? 0 : 1;
}
