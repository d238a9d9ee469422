// The log lines of the operations, exactly as operators and their tools know them: one table
// an operation, each line one of the texts of log_texts.txt. A line an operation does not
// have stays empty and is never written.
#pragma once

#include "log/log_line.h"
#include "log/log_texts.h"

namespace tavelin {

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
    .wrongSource = log_text::kExportEncryptAlreadyProtected,
    .badConfig = log_text::kExportEncryptBadConfig,
    .keyBlockFailed = log_text::kExportEncryptKeyBlockFailed,
    .contentFailed = log_text::kExportEncryptContentFailed,
    .targetNotCreated = log_text::kExportEncryptOpenTargetFailed,
    .targetNotWritten = log_text::kExportEncryptWriteTargetFailed,
};

inline constexpr OperationLines kExportDecryptionLines{
    .wrongSource = log_text::kExportDecryptNotProtected,
    .badConfig = log_text::kExportDecryptBadConfig,
    .sourceNotOpened = log_text::kExportDecryptOpenSourceFailed,
    .sourceTooShort = log_text::kExportDecryptTooShort,
    .noMemory = log_text::kExportDecryptNoMemory,
    .shortRead = log_text::kExportDecryptShortRead,
    .badContent = log_text::kExportDecryptBadContent,
    .badSlot = log_text::kExportDecryptBadSlot,
};

inline constexpr OperationLines kImportEncryptionLines{
    .wrongSource = log_text::kImportEncryptAlreadyProtected,
    .badConfig = log_text::kImportEncryptBadConfig,
    .noFingerprint = log_text::kImportEncryptNoFingerprint,
    .signFailed = log_text::kImportEncryptSignFailed,
    .signatureTooLong = log_text::kImportEncryptSignatureTooLong,
    .contentFailed = log_text::kImportEncryptContentFailed,
    .targetNotCreated = log_text::kImportEncryptOpenTargetFailed,
    .targetNotWritten = log_text::kImportEncryptWriteTargetFailed,
};

// A source that cannot be opened is not logged: the entry check found it a moment ago.
inline constexpr OperationLines kImportDecryptionLines{
    .wrongSource = log_text::kImportDecryptNotProtected,
    .sourceTooShort = log_text::kImportDecryptTooShort,
    .noMemory = log_text::kImportDecryptNoMemory,
    .shortRead = log_text::kImportDecryptShortRead,
    .badContent = log_text::kImportDecryptBadContent,
    .noFingerprint = log_text::kImportDecryptNoFingerprint,
    .badSignature = log_text::kImportDecryptBadSignature,
};

}  // namespace tavelin
