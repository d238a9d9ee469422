#include "text/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin::text {
namespace {

constexpr char32_t kQuestionMark = U'?';

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;  // what Utf8ToUtf16 gives, U+FFFD standing in
};

// Each byte of a bad sequence gets a replacement of its own.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", u""},
    {"one byte", "A\x7F", u"A\u007F"},
    {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
    {"three bytes, around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
    {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"the last character", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong two bytes (C0, C1)", "\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a lead byte past F4", "\xF5\x80\xFF", u"\uFFFD\uFFFD\uFFFD"},
    {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
    {"cut short by the end", "x\xE2\x82", u"x\uFFFD\uFFFD"},
    {"cut short by a byte that does not continue it", "\xE2\x82x", u"\uFFFD\uFFFDx"},
};

TEST(Utf, Utf8ToUtf16) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8, kReplacementCharacter), c.utf16) << c.what;
  }
}

TEST(Utf, Utf8ToUtf16UsesTheCallersReplacement) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b", kQuestionMark), u"a?b");
}

TEST(Utf, DecodeUtf8ReadsOneSequenceFromTheFront) {
  const Utf8Sequence euro = DecodeUtf8("\xE2\x82\xAC!");
  EXPECT_EQ(euro.character, U'\u20AC');
  EXPECT_EQ(euro.length, 3u);
  EXPECT_EQ(DecodeUtf8("").length, 0u);
  EXPECT_EQ(DecodeUtf8("\xE2\x82").length, 0u);
}

struct Utf16Case {
  const char* what;
  std::u16string utf16;
  std::string utf8;  // what Utf16ToUtf8 gives, '?' standing in
};

const Utf16Case kUtf16Cases[] = {
    {"one to three bytes", u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
    {"a surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"a lone high surrogate", u"a\xD800z", "a?z"},
    {"a high surrogate at the end", u"a\xDBFF", "a?"},
    {"a lone low surrogate", u"\xDC00", "?"},
    {"a pair the wrong way round", u"\xDE00\xD83D", "??"},
};

TEST(Utf, Utf16ToUtf8) {
  for (const Utf16Case& c : kUtf16Cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16, kQuestionMark), c.utf8) << c.what;
  }
  EXPECT_EQ(Utf16ToUtf8(u"\xD800", kReplacementCharacter), "\xEF\xBF\xBD");
}

TEST(Utf, AppendUtf8WritesWhatItIsGivenUnchecked) {
  const struct {
    char32_t value;
    std::string utf8;
  } cases[] = {
      {U'\u0000', std::string(1, '\0')},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xED\xA0\x80"},          // a surrogate, as a lenient reader of escapes keeps it
      {0x110000, "\xF4\x90\x80\x80"},    // past Unicode, still in four bytes
  };
  for (const auto& c : cases) {
    std::string out;
    AppendUtf8(out, c.value);
    EXPECT_EQ(out, c.utf8) << static_cast<uint32_t>(c.value);
  }
}

TEST(Utf, ScalarOrReplacesWhatIsNoCharacter) {
  EXPECT_EQ(ScalarOr(U'\uD7FF', kQuestionMark), U'\uD7FF');
  EXPECT_EQ(ScalarOr(0xD800, kQuestionMark), kQuestionMark);
  EXPECT_EQ(ScalarOr(0xDFFF, kQuestionMark), kQuestionMark);
  EXPECT_EQ(ScalarOr(U'\U0010FFFF', kQuestionMark), U'\U0010FFFF');
  EXPECT_EQ(ScalarOr(0x110000, kQuestionMark), kQuestionMark);
}

}  // namespace
}  // namespace tavelin::text
