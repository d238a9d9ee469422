// The log lines of the operations, exactly as operators and their tools know them: one table
// an operation. A line goes out narrow (through WriteLogA, in code page 936: the texts are in
// narrow_texts.txt, turned into those bytes by the build) or wide (through WriteLogW), each
// as it always has; a line an operation does not have stays empty and is never written.
#pragma once

#include "module/log_channel.h"
#include "module/narrow_texts.h"

namespace tavelin {

struct LogLine {
  const char* narrow = nullptr;
  const wchar_t* wide = nullptr;
};

// A line with the place that writes it: the log names the calling statement's line.
struct LogLineAt {
  LogLineAt(const LogLine& text, int at = __builtin_LINE()) : line(text), number(at) {}
  const LogLine& line;
  int number;
};

// Writes a line at the error level, with `args` for its format; nothing for an empty line.
// The output library takes each text as its format (one with a field gets its arguments),
// so the text goes as the format argument; every text is one of the constants below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
void LogError(LogLineAt at, Args... args) {
  if (at.line.narrow != nullptr) {
    WriteLogA(LOG_LEVEL_ERROR, kLogSourceFile, at.number, at.line.narrow, args...);
  }
  if (at.line.wide != nullptr) {
    WriteLogW(LOG_LEVEL_ERROR, kLogSourceFile, at.number, at.line.wide, args...);
  }
}
#pragma GCC diagnostic pop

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
    .wrongSource = {.narrow = narrow::kExportEncryptAlreadyProtected},
    .badConfig = {.narrow = narrow::kExportEncryptBadConfig},
    .keyBlockFailed = {.wide = L"DataEncrypt_Export IPK_Encrypt_Data Err[%d]"},
    .contentFailed = {.narrow = narrow::kExportEncryptContentFailed},
    .targetNotCreated = {.narrow = narrow::kExportEncryptOpenTargetFailed},
    .targetNotWritten = {.narrow = narrow::kExportEncryptWriteTargetFailed},
};

inline constexpr OperationLines kExportDecryptionLines{
    .wrongSource = {.narrow = narrow::kExportDecryptNotProtected},
    .badConfig = {.narrow = narrow::kExportDecryptBadConfig},
    .sourceNotOpened = {.narrow = narrow::kExportDecryptOpenSourceFailed},
    .sourceTooShort = {.wide = L"DataDecrypt_Export 文件长度错误"},
    .noMemory = {.wide = L"DataDecrypt_Export 内存分配不足"},
    .shortRead = {.wide = L"DataDecrypt_Export 文件读取长度错误"},
    .badContent = {.wide = L"DataDecrypt_Export 文件内容错误"},
    .badSlot = {.wide = L"DataDecrypt_Export 配置文件当前企业标识不对"},
};

inline constexpr OperationLines kImportEncryptionLines{
    .wrongSource = {.narrow = narrow::kImportEncryptAlreadyProtected},
    .badConfig = {.narrow = narrow::kImportEncryptBadConfig},
    .noFingerprint = {.narrow = narrow::kImportEncryptNoFingerprint},
    .signFailed = {.narrow = narrow::kImportEncryptSignFailed},
    .signatureTooLong = {.narrow = narrow::kImportEncryptSignatureTooLong},
    .contentFailed = {.narrow = narrow::kImportEncryptContentFailed},
    .targetNotCreated = {.narrow = narrow::kImportEncryptOpenTargetFailed},
    .targetNotWritten = {.narrow = narrow::kImportEncryptWriteTargetFailed},
};

// A source that cannot be opened is not logged: the entry check found it a moment ago.
inline constexpr OperationLines kImportDecryptionLines{
    .wrongSource = {.narrow = narrow::kImportDecryptNotProtected},
    .sourceTooShort = {.wide = L"DataDecrypt_Import 文件长度错误"},
    .noMemory = {.wide = L"DataDecrypt_Import 内存分配不足"},
    .shortRead = {.wide = L"DataDecrypt_Import 文件读取长度错误"},
    .badContent = {.wide = L"DataDecrypt_Import 文件内容错误"},
    .noFingerprint = {.narrow = narrow::kImportDecryptNoFingerprint},
    .badSignature = {.narrow = narrow::kImportDecryptBadSignature},
};

// The quick test that tells a container from any other file.
inline constexpr LogLine kProtectionCheckOpenFailed{.narrow = narrow::kProtectionCheckOpenFailed};
inline constexpr LogLine kProtectionCheckShortRead{.wide = L"DataIsEncrypt 文件读取长度错误"};

}  // namespace tavelin
