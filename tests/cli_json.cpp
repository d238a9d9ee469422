#include "cli_json.h"

#include <stdexcept>

#include "text/utf.h"

namespace tavelin::testing {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  Json Document() {
    Json value = Value();
    Blank();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_));
  }
  void Blank() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                  text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blank();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool Word(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  uint32_t Hex4() {
    if (at_ + 4 > text_.size()) Fail("short \\u escape");
    const uint32_t value = static_cast<uint32_t>(std::stoul(text_.substr(at_, 4), nullptr, 16));
    at_ += 4;
    return value;
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("unterminated escape");
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t c1 = Hex4();
          if (c1 >= 0xD800 && c1 <= 0xDBFF && Word("\\u")) {
            const uint32_t c2 = Hex4();
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          }
          // A lone surrogate is kept as its three bytes: the reader checks escapes, not
          // Unicode.
          text::AppendUtf8(out, c1);
          break;
        }
        default: Fail("unknown escape");
      }
    }
  }

  Json Value() {
    Blank();
    Json value;
    if (at_ >= text_.size()) Fail("no value");
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::kObject;
      if (Take('}')) return value;
      do {
        Blank();
        const std::string key = String();
        Expect(':');
        if (!value.fields.emplace(key, Value()).second) Fail("duplicate key " + key);
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::kArray;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = String();
    } else if (c >= '0' && c <= '9') {
      value.kind = Json::Kind::kNumber;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        value.number = value.number * 10 + static_cast<uint64_t>(text_[at_++] - '0');
      }
    } else if (Word("true")) {
      value.kind = Json::Kind::kBool;
      value.boolean = true;
    } else if (Word("false")) {
      value.kind = Json::Kind::kBool;
    } else if (!Word("null")) {
      Fail("unexpected character");
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& name) const {
  const auto found = fields.find(name);
  if (kind != Kind::kObject || found == fields.end()) {
    throw std::runtime_error("JSON: no field " + name);
  }
  return found->second;
}

const Json& Json::operator[](size_t index) const {
  if (kind != Kind::kArray || index >= items.size()) {
    throw std::runtime_error("JSON: no item " + std::to_string(index));
  }
  return items[index];
}

Json ParseJson(const std::string& text) { return Parser(text).Document(); }

}  // namespace tavelin::testing
