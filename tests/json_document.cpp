#include "json_document.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavelin::testing {
namespace {

// The cells of a table row, "| a | b |" -> {"a", "b"}.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  size_t at = row.find('|') + 1;
  for (size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) {
    const std::string cell = row.substr(at, bar - at);
    const size_t first = cell.find_first_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
  }
  return cells;
}

// The code spans of a cell, quotes of a string taken off: "`"open"`, `1`" -> {open, 1}.
std::set<std::string> CodeSpans(const std::string& cell) {
  std::set<std::string> spans;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    std::string span = cell.substr(open + 1, close - open - 1);
    if (span.size() >= 2 && span.front() == '"') span = span.substr(1, span.size() - 2);
    spans.insert(span);
    open = close + 1;
  }
  return spans;
}

const char* TypeOf(const Json& value) {
  switch (value.kind) {
    case Json::Kind::kNull: return "null";
    case Json::Kind::kBool: return "boolean";
    case Json::Kind::kNumber: return "number";
    case Json::Kind::kString: return "string";
    case Json::Kind::kArray: return "array";
    case Json::Kind::kObject: return "object";
  }
  return "";
}

std::string TextOf(const Json& value) {
  if (value.kind == Json::Kind::kBool) return value.boolean ? "true" : "false";
  if (value.kind == Json::Kind::kNumber) return std::to_string(value.number);
  return value.text;
}

}  // namespace

std::map<std::string, DocumentedField> DocumentedFields(const std::string& document) {
  std::map<std::string, DocumentedField> fields;
  const size_t section = document.find("\n## Fields\n");
  const size_t end = document.find("\n## ", section + 1);
  std::istringstream lines(document.substr(section, end - section));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 5) ADD_FAILURE() << "a row of " << cells.size() << " cells: " << line;
    if (cells.size() < 4) continue;
    fields[cells[0].substr(1, cells[0].size() - 2)] = {cells[1], CodeSpans(cells[3])};
  }
  return fields;
}

std::vector<std::string> DocumentExamples(const std::string& document) {
  std::vector<std::string> examples;
  for (size_t at = document.find("```json\n"); at != std::string::npos;
       at = document.find("```json\n", at)) {
    at += 8;
    const size_t end = document.find("```", at);
    examples.push_back(document.substr(at, end - at));
    at = end + 3;
  }
  return examples;
}

void CheckDocumented(const Json& value, const std::string& path,
                     const std::map<std::string, DocumentedField>& documented,
                     const std::string& documentName, std::set<std::string>& seen) {
  if (!path.empty()) {
    seen.insert(path);
    const auto field = documented.find(path);
    if (field == documented.end()) {
      ADD_FAILURE() << path << " is not in " << documentName;
      return;
    }
    EXPECT_EQ(TypeOf(value), field->second.type) << path;
    if (!field->second.values.empty() && value.kind != Json::Kind::kObject &&
        value.kind != Json::Kind::kArray) {
      EXPECT_EQ(field->second.values.count(TextOf(value)), 1u)
          << path << " holds " << TextOf(value) << ", which the document does not list";
    }
  }
  for (const auto& [name, field] : value.fields) {
    CheckDocumented(field, path.empty() ? name : path + "." + name, documented, documentName,
                    seen);
  }
  for (const Json& item : value.items) CheckDocumented(item, path + "[]", documented, documentName, seen);
}

}  // namespace tavelin::testing
