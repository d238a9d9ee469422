// The log lines of the operations, exactly as operators and their tools know them: one table
// an operation. A line goes out narrow (code page 936, this unit's execution character set,
// through WriteLogA) or wide (through WriteLogW), each as it always has; a line an operation
// does not have stays empty and is never written.
#pragma once

#include <source_location>

#include "module/log_channel.h"

namespace tavelin {

struct LogLine {
  const char* narrow = nullptr;
  const wchar_t* wide = nullptr;
};

// A line with the place that writes it: the log names the calling statement's line.
struct LogLineAt {
  LogLineAt(const LogLine& text, std::source_location at = std::source_location::current())
      : line(text), number(static_cast<int>(at.line())) {}
  const LogLine& line;
  int number;
};

// Writes a line at the error level, with `args` for its format; nothing for an empty line.
template <typename... Args>
void LogError(LogLineAt at, Args... args) {
  if (at.line.narrow != nullptr) {
    WriteLogA(LOG_LEVEL_ERROR, kLogSourceFile, at.number, at.line.narrow, args...);
  }
  if (at.line.wide != nullptr) {
    WriteLogW(LOG_LEVEL_ERROR, kLogSourceFile, at.number, at.line.wide, args...);
  }
}

struct OperationLines {
  // The entry check: an encrypting operation's source already is a container, or a
  // decrypting operation's source is none.
  LogLine wrongSource = {};
  LogLine badConfig = {};  // no usable enterprise profile
  // Reading a container.
  LogLine sourceNotOpened = {};
  LogLine sourceTooShort = {};
  LogLine noMemory = {};
  LogLine shortRead = {};
  LogLine badContent = {};  // the container fails its checks, or changed while it was read
  // The steps of one operation alone.
  LogLine keyBlockFailed = {};    // export encryption: the device's code, %d
  LogLine badSlot = {};           // export decryption: the current enterprise has no record
  LogLine noFingerprint = {};     // import operations
  LogLine signFailed = {};        // import encryption
  LogLine signatureTooLong = {};  // import encryption: its length, %u; a record holds 255
  LogLine badSignature = {};      // import decryption
  // Writing the target of an encrypting operation.
  LogLine contentFailed = {};
  LogLine targetNotCreated = {};
  LogLine targetNotWritten = {};  // not every byte could be written (a full disk, a lost share)
};

inline constexpr OperationLines kExportEncryptionLines{
    .wrongSource = {.narrow = "DataEncrypt_Export 文件已经是加密文件"},
    .badConfig = {.narrow = "DataEncrypt_Export 配置文件不对"},
    .keyBlockFailed = {.wide = L"DataEncrypt_Export IPK_Encrypt_Data Err[%d]"},
    .contentFailed = {.narrow = "DataEncrypt_Export 文件加密失败"},
    .targetNotCreated = {.narrow = "DataEncrypt_Export 打开目标文件失败"},
    .targetNotWritten = {.narrow = "DataEncrypt_Export 写入目标文件失败"},
};

inline constexpr OperationLines kExportDecryptionLines{
    .wrongSource = {.narrow = "DataDecrypt_Export 文件不是加密文件"},
    .badConfig = {.narrow = "DataDecrypt_Export 配置文件不对"},
    .sourceNotOpened = {.narrow = "DataDecrypt_Export 源文件打开失败"},
    .sourceTooShort = {.wide = L"DataDecrypt_Export 文件长度错误"},
    .noMemory = {.wide = L"DataDecrypt_Export 内存分配不足"},
    .shortRead = {.wide = L"DataDecrypt_Export 文件读取长度错误"},
    .badContent = {.wide = L"DataDecrypt_Export 文件内容错误"},
    .badSlot = {.wide = L"DataDecrypt_Export 配置文件当前企业标识不对"},
};

inline constexpr OperationLines kImportEncryptionLines{
    .wrongSource = {.narrow = "DataEncrypt_Import 文件已经是加密文件"},
    .badConfig = {.narrow = "DataEncrypt_Import 配置文件不对"},
    .noFingerprint = {.narrow = "DataEncrypt_Import 文件MD5获取失败"},
    .signFailed = {.narrow = "DataEncrypt_Import 签名失败"},
    .signatureTooLong = {.narrow = "DataEncrypt_Import 签名长度超过255字节[%u]"},
    .contentFailed = {.narrow = "DataEncrypt_Import 文件加密失败"},
    .targetNotCreated = {.narrow = "DataEncrypt_Import 打开目标文件失败"},
    .targetNotWritten = {.narrow = "DataEncrypt_Import 写入目标文件失败"},
};

// A source that cannot be opened is not logged: the entry check found it a moment ago.
inline constexpr OperationLines kImportDecryptionLines{
    .wrongSource = {.narrow = "DataDecrypt_Import 文件不是加密文件"},
    .sourceTooShort = {.wide = L"DataDecrypt_Import 文件长度错误"},
    .noMemory = {.wide = L"DataDecrypt_Import 内存分配不足"},
    .shortRead = {.wide = L"DataDecrypt_Import 文件读取长度错误"},
    .badContent = {.wide = L"DataDecrypt_Import 文件内容错误"},
    .noFingerprint = {.narrow = "DataDecrypt_Import 文件MD5获取失败"},
    .badSignature = {.narrow = "DataDecrypt_Import 验证签失败"},
};

// The quick test that tells a container from any other file.
inline constexpr LogLine kProtectionCheckOpenFailed{.narrow = "DataIsEncrypt 源文件打开失败"};
inline constexpr LogLine kProtectionCheckShortRead{.wide = L"DataIsEncrypt 文件读取长度错误"};

}  // namespace tavelin
