// A tiny JSON writer for the program's --json output: one object built in memory, keys in
// the order they are written. Text is escaped so that the output is plain ASCII whatever
// the console's code page: every character outside printable ASCII becomes \uXXXX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::cli {

// `text` as a JSON string literal, quotes included, from UTF-16.
std::string JsonQuote(std::u16string_view text);
// The same from ASCII text (the program's own words).
std::string JsonQuoteAscii(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();

  // Names the next value inside an object.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::u16string_view text);
  JsonWriter& Ascii(std::string_view text);
  JsonWriter& Number(uint64_t value);
  JsonWriter& Signed(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& Text() const { return out_; }

 private:
  void BeforeValue();

  std::string out_;
  // One entry per open object or array: whether it holds a value already.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace tavelin::cli
