// A property a fuzz target checks on every input. One that does not hold makes the input a
// finding: the program stops as a sanitizer would, and libFuzzer keeps the input as a
// crash file.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tavelin::fuzzing {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property does not hold: %s\n", property);
  std::abort();
}

}  // namespace tavelin::fuzzing
