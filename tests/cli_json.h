// A minimal JSON reader for the tests of the host program's --json output: enough of the
// grammar for what the program writes (objects, arrays, strings with escapes, unsigned
// integers, true, false, null). Throws std::runtime_error on anything else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavelin::testing {

struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  uint64_t number = 0;
  std::string text;  // UTF-8
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // The field `name` of an object; throws when absent.
  const Json& operator[](const std::string& name) const;
  const Json& operator[](size_t index) const;
  bool Has(const std::string& name) const { return fields.count(name) != 0; }
};

// Parses one JSON value that fills `text` (blanks around it allowed).
Json ParseJson(const std::string& text);

}  // namespace tavelin::testing
