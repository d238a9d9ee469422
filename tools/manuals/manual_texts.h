// The manual pages' sections that the programs' command lines have no place for: the
// environment variables, the files, examples and related pages of each program. Kept beside
// the generator, apart from the command lines, so that a rework of the command line finds them in
// one place; a test holds the examples to the programs' help and the variables to the sources.
#pragma once

#include <span>

#include "manuals/manual_page.h"

namespace tavelin::manuals {

std::span<const command_line::ManualSection> HostProgramSections();     // tavelin
std::span<const command_line::ManualSection> DevkitProgramSections();   // tavelin-devkit

}  // namespace tavelin::manuals
