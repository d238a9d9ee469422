// A JSON output held to the page that documents it (docs/inspect-json.md,
// docs/status-json.md): the table under "## Fields" names each field by its path, with its
// type and, for an enumeration, every value it may hold; the page's examples are fenced
// blocks marked json.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_json.h"

namespace tavelin::testing {

// A field of the document's table: its type and, for an enumeration, every value it holds.
struct DocumentedField {
  std::string type;
  std::set<std::string> values;  // empty: any value of the type
};

// The rows of the table under "## Fields": | `field` | type | present | values | meaning |.
std::map<std::string, DocumentedField> DocumentedFields(const std::string& document);

// The JSON examples of the document, each a fenced block marked json.
std::vector<std::string> DocumentExamples(const std::string& document);

// Checks every field of `value` (named `path`, "" for the whole object) against the
// document called `documentName` in the failures; collects the paths it met in `seen`.
void CheckDocumented(const Json& value, const std::string& path,
                     const std::map<std::string, DocumentedField>& documented,
                     const std::string& documentName, std::set<std::string>& seen);

}  // namespace tavelin::testing
