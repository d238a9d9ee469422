#include "log_meanings.h"

#include <charconv>
#include <string>

namespace tavelin::cli {
namespace {

// README's "Log lines", row by row; a row naming two lines ("DataEncrypt_Export ... /
// DataEncrypt_Import ...") gives two entries.
constexpr LogMeaning kLogMeanings[] = {
    {"DataEncrypt_Export 文件已经是加密文件", "the source already is a container (result 2)",
     LogNumber::kNone},
    {"DataEncrypt_Import 文件已经是加密文件", "the source already is a container (result 2)",
     LogNumber::kNone},
    {"DataDecrypt_Export 文件不是加密文件", "the source is not a container (result 3)",
     LogNumber::kNone},
    {"DataDecrypt_Import 文件不是加密文件", "the source is not a container (result 3)",
     LogNumber::kNone},
    {"DataIsEncrypt 源文件打开失败",
     "the source could not be opened for the container test, or is no regular file",
     LogNumber::kNone},
    {"DataIsEncrypt 文件读取长度错误", "the source holds fewer than 12 bytes", LogNumber::kNone},
    {"DataEncrypt_Export 配置文件不对", "slot 0's public-key file was not found", LogNumber::kNone},
    {"DataEncrypt_Export IPK_Encrypt_Data Err[n]",
     "the key device could not encrypt the file key (its code n)", LogNumber::kKeyDevice},
    {"DataEncrypt_Export 文件加密失败", "the content could not be encrypted (see the FileEn lines)",
     LogNumber::kNone},
    {"DataEncrypt_Export 打开目标文件失败",
     "the target cannot be written (see \"What happens to the target\")", LogNumber::kNone},
    {"DataEncrypt_Export 写入目标文件失败",
     "the target could not be written completely; nothing was put in its place", LogNumber::kNone},
    {"FileEn - 源文件打开失败[n]",
     "the source could not be opened, or is no regular file but a FIFO, a device or the like "
     "(system error n)",
     LogNumber::kSystemError},
    {"FileEn - 文件长度获取失败[n]", "the source's size could not be read (system error n)",
     LogNumber::kSystemError},
    {"FileEn - 文件太大, 不能超过4GB",
     "the source is larger than its container can hold (see \"Memory and size\") and is "
     "refused before anything is read",
     LogNumber::kNone},
    {"FileEn - 内存申请失败",
     "not enough memory for the source and its ciphertext (or, in pieces, for the buffers)",
     LogNumber::kNone},
    {"FileEn - 文件读取长度错误",
     "the source did not end where its size said: shorter, or longer (it grew while it was "
     "read, or its size says nothing, as in /proc); nothing is written",
     LogNumber::kNone},
    {"FileEn - Sym_Encrypt[n]", "the content cipher's result (0 is success)",
     LogNumber::kKeyDevice},
    {"FileDe - 文件打开失败",
     "the target cannot be written, or is the container itself; nothing was decrypted",
     LogNumber::kNone},
    {"FileDe - Sym_Decrypt[n]", "the content cipher's result (0 is success)",
     LogNumber::kKeyDevice},
    {"FileDe - 文件写入失败",
     "the plaintext could not be written completely; nothing was put in the target's place",
     LogNumber::kNone},
    {"DataDecrypt_Export 配置文件不对",
     "the current id names no slot, or its public-key file is missing", LogNumber::kNone},
    {"DataDecrypt_Export 源文件打开失败", "the source could not be opened", LogNumber::kNone},
    {"DataDecrypt_Export 文件长度错误", "the source is shorter than 28 bytes", LogNumber::kNone},
    {"DataDecrypt_Export 内存分配不足", "not enough memory for the source", LogNumber::kNone},
    {"DataDecrypt_Export 文件读取长度错误", "the source could not be read whole", LogNumber::kNone},
    {"DataDecrypt_Export 配置文件当前企业标识不对", "the current profile's slot is neither 0 nor 1",
     LogNumber::kNone},
    {"DataDecrypt_Export 文件内容错误",
     "wrong magic or checksum, or a key block or the content outside the file", LogNumber::kNone},
    {"KeyDe[n]",
     "the key device refused to open the container, take the PIN, decrypt or sign (its code n)",
     LogNumber::kKeyDevice},
    {"KeyDe - 找不到PIN设置", "there is no PIN setting", LogNumber::kNone},
    {"KeyDe - PIN设置读取失败[n]",
     "the PIN setting could not be read or unprotected (system error n)", LogNumber::kSystemError},
    {"KeyDe - PIN设置不是普通文件",
     "the PIN setting is a folder, a FIFO, a device or the like, not a plain file", LogNumber::kNone},
    {"KeyDe - PIN设置文件不属于当前用户",
     "(Linux) the PIN setting belongs to another user than the one the host runs as",
     LogNumber::kNone},
    {"KeyDe - PIN设置文件权限过宽, 只允许所有者读写",
     "(Linux) others than its owner may read or write the PIN setting", LogNumber::kNone},
    {"KeyDe - PIN设置超过16个字符", "the PIN setting holds more than 16 characters",
     LogNumber::kNone},
    {"DataEncrypt_Import 配置文件不对",
     "the current id names no slot, or its public-key file is missing", LogNumber::kNone},
    {"DataEncrypt_Import 文件MD5获取失败",
     "the public-key file has no fingerprint (shorter than 512 bytes, unreadable)",
     LogNumber::kNone},
    {"DataEncrypt_Import 签名失败", "the key container did not sign (after its KeyDe line)",
     LogNumber::kNone},
    {"DataEncrypt_Import 签名长度超过255字节[n]",
     "the signature (n bytes) is longer than a record can describe", LogNumber::kCount},
    {"DataEncrypt_Import 文件加密失败", "the content could not be encrypted (see the FileEn lines)",
     LogNumber::kNone},
    {"DataEncrypt_Import 打开目标文件失败",
     "the target cannot be written (see \"What happens to the target\")", LogNumber::kNone},
    {"DataEncrypt_Import 写入目标文件失败",
     "the target could not be written completely; nothing was put in its place", LogNumber::kNone},
    {"DataDecrypt_Import 文件长度错误", "the source is shorter than 20 bytes", LogNumber::kNone},
    {"DataDecrypt_Import 内存分配不足", "not enough memory for the source", LogNumber::kNone},
    {"DataDecrypt_Import 文件读取长度错误", "the source could not be read whole", LogNumber::kNone},
    {"DataDecrypt_Import 文件内容错误",
     "wrong magic or checksum, a range outside the file, a slot other than 0 or 1, or no "
     "public-key file for the signer's slot",
     LogNumber::kNone},
    {"DataDecrypt_Import 文件MD5获取失败", "the signer's public-key file has no fingerprint",
     LogNumber::kNone},
    {"DataDecrypt_Import 验证签失败", "the signature does not match the signer's public-key file",
     LogNumber::kNone},
};

constexpr std::string_view kNumberMark = "[n]";

// The number a message holds where its entry says "[n]": the digits between the entry's
// text and a closing bracket that ends the message.
std::optional<int64_t> NumberAfter(std::string_view message, std::string_view prefix) {
  if (!message.starts_with(prefix) || !message.ends_with(']')) return std::nullopt;
  const std::string_view digits = message.substr(prefix.size(), message.size() - prefix.size() - 1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::span<const LogMeaning> LogMeanings() { return kLogMeanings; }

std::optional<MatchedLogLine> MatchLogMessage(std::string_view message) {
  for (const LogMeaning& entry : kLogMeanings) {
    const std::string_view line = entry.line;
    if (entry.number == LogNumber::kNone) {
      if (message == line) return MatchedLogLine{&entry, std::nullopt};
      continue;
    }
    // "KeyDe[n]" and the like: the text up to and with the bracket, then the number.
    const std::string_view prefix = line.substr(0, line.size() - kNumberMark.size() + 1);
    if (const std::optional<int64_t> number = NumberAfter(message, prefix)) {
      return MatchedLogLine{&entry, number};
    }
  }
  return std::nullopt;
}

std::string_view MessageOfLogLine(std::string_view line) {
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = line.find(' ', field == 0 ? 0 : at + 1);
    if (at == std::string_view::npos) return {};
  }
  return line.substr(at + 1);
}

}  // namespace tavelin::cli
