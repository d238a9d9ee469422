// The whole containers of docs/format.md's worked example, read from the page itself: the
// container check leaves each one to its readers, its checksum table holds step by step, and the
// version-1 content opens under the key the page derives from the fingerprint it names,
// through the same -K the page gives openssl.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/container_check.h"
#include "format/container_crc.h"
#include "interfaces/key_device.h"

namespace tavelin::format {
namespace {

// The container check of a whole file, with the layout its version names.
ContainerCheck Check(Bytes file) {
  const uint32_t checksum = ContainerCrc(0, file.data() + kCrcStart, file.size() - kCrcStart);
  return CheckContainer(file.first(std::min(file.size(), kExportMinimumSize)), file.size(),
                        checksum, LayoutOfVersion(file[kVersionOffset]));
}

std::string Document() {
  std::ifstream in(FORMAT_DOCUMENT, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Example {
  std::vector<uint8_t> bytes;
  std::string after;  // the page's text from the dump to the next dump
};

// Each ```hex block: lines "OFFSET  HEX HEX ...", the offset the count of bytes before.
std::vector<Example> Examples(const std::string& document) {
  std::vector<Example> examples;
  const std::string fence = "```hex\n";
  for (size_t at = document.find(fence); at != std::string::npos;) {
    const size_t end = document.find("```", at + fence.size());
    std::istringstream lines(document.substr(at + fence.size(), end - at - fence.size()));
    Example example;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      size_t offset = 0;
      words >> offset;
      EXPECT_EQ(offset, example.bytes.size()) << line;
      for (std::string hex; words >> hex;) {
        example.bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
      }
    }
    at = document.find(fence, end);
    example.after = document.substr(end, at == std::string::npos ? std::string::npos : at - end);
    examples.push_back(example);
  }
  return examples;
}

std::string AsciiHex(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) hex += {kHex[c >> 4], kHex[c & 15]};
  return hex;
}

TEST(FormatDocumentTest, TheWorkedExampleHolds) {
  const std::string document = Document();
  const std::vector<Example> examples = Examples(document);
  ASSERT_EQ(examples.size(), 2u);
  for (const Example& example : examples) {
    const Bytes file(example.bytes);
    const uint8_t version = file[kVersionOffset];
    SCOPED_TRACE("version " + std::to_string(version));
    const ContainerCheck check = Check(file);
    if (version == kExportVersion) {
      EXPECT_EQ(check.RefusalFor(ExportRecordOffset(0)), nullptr);
      EXPECT_EQ(check.RefusalFor(ExportRecordOffset(1)), nullptr);
    } else {
      EXPECT_EQ(check.RefusalFor(kImportRecordOffset), nullptr);
    }

    // "| FROM to TO | part | `0xCHECKSUM` ...": the checksum continued over FROM..TO.
    const std::regex row(R"(\| (\d+) to (\d+) \|[^|]*\| `0x([0-9A-F]{8})`)");
    uint32_t crc = 0;
    size_t next = kCrcStart;
    for (std::sregex_iterator it(example.after.begin(), example.after.end(), row), end;
         it != end; ++it) {
      const size_t from = std::stoul((*it)[1]), to = std::stoul((*it)[2]);
      EXPECT_EQ(from, next);
      ASSERT_LT(to, file.size());
      crc = ContainerCrc(crc, file.data() + from, to + 1 - from);
      EXPECT_EQ(crc, std::stoul((*it)[3], nullptr, 16)) << "after byte " << to;
      next = to + 1;
    }
    EXPECT_EQ(next, file.size()) << "the table stops before the end of the file";
    EXPECT_EQ(crc, GetUint32(file.data() + kCrcOffset));
  }

  // Version 1: the key is the fingerprint's characters, its first 16 the -K of openssl.
  ASSERT_EQ(examples[0].bytes[kVersionOffset], kImportVersion);
  const std::string& page = examples[0].after;
  std::smatch fingerprint, key;
  ASSERT_TRUE(std::regex_search(page, fingerprint, std::regex(R"(fingerprint\s+`([0-9a-f]{32})`)")));
  ASSERT_TRUE(std::regex_search(page, key, std::regex(R"(-K ([0-9a-f]{32}) )")));
  EXPECT_EQ(key[1].str(), AsciiHex(fingerprint[1].str().substr(0, 16)));
  const Bytes signed_(examples[0].bytes);
  const ContainerCheck check = Check(signed_);
  ASSERT_EQ(check.RefusalFor(kImportRecordOffset), nullptr);
  const Bytes content = signed_.subspan(check.header.dataOffset);
  uint8_t plain[64] = {};
  uint32_t plainLength = sizeof plain;
  const std::string fileKey = fingerprint[1].str();
  ASSERT_EQ(Sym_Decrypt("AES-128-ECB", content.data(), static_cast<uint32_t>(content.size()),
                        reinterpret_cast<const uint8_t*>(fileKey.data()), 32, plain, &plainLength),
            0);
  const std::string opened(reinterpret_cast<const char*>(plain), plainLength);
  EXPECT_EQ(opened, "Hi, partner.\n");
  EXPECT_NE(document.find("`" + opened.substr(0, opened.size() - 1) + "` and a line feed"),
            std::string::npos);
}

}  // namespace
}  // namespace tavelin::format
