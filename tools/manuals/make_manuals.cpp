// Writes both programs' manual pages and bash completions, from their command lines, into
// the folder it is given: share/man/man1/NAME.1 and share/bash-completion/completions/NAME.
// Run by the build (native builds: the files serve Linux and other POSIX systems).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "manuals/completion_script.h"
#include "manuals/manual_page.h"
#include "devkit/commands.h"
#include "manuals/manual_texts.h"

namespace {

namespace fs = std::filesystem;
using tavelin::command_line::ManualSection;
using tavelin::command_line::Program;

bool Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "make_manuals: cannot write " << file.string() << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_manuals FOLDER\n";
    return 64;
  }
  const fs::path folder = argv[1];
  bool written = true;
  // The host program's version option looks up an installation; the pages only describe
  // that option, so the generator gives it nothing to say.
  const tavelin::cli::HostCommandLine host;
  const tavelin::devkit::DevkitCommandLine devkit;
  const std::pair<const Program*, std::span<const ManualSection>> programs[] = {
      {&host, tavelin::manuals::HostProgramSections()},
      {&devkit, tavelin::manuals::DevkitProgramSections()}};
  for (const auto& [program, sections] : programs) {
    written = Write(folder / "share" / "man" / "man1" / (program->Name() + ".1"),
                    tavelin::command_line::ManualPage(*program, sections)) && written;
    written = Write(folder / "share" / "bash-completion" / "completions" / program->Name(),
                    tavelin::command_line::CompletionScript(*program)) && written;
  }
  return written ? 0 : 1;
}
