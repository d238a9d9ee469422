// The log lines of the entry layer, exactly as operators and their tools know them.
// Narrow texts are compiled into code page 936 (this unit's execution character set); wide
// texts are wide literals.
#pragma once

namespace tavelin::messages {

inline constexpr char kExportEncryptAlreadyProtected[] = "DataEncrypt_Export 文件已经是加密文件";
inline constexpr char kImportEncryptAlreadyProtected[] = "DataEncrypt_Import 文件已经是加密文件";
inline constexpr char kExportDecryptNotProtected[] = "DataDecrypt_Export 文件不是加密文件";
inline constexpr char kImportDecryptNotProtected[] = "DataDecrypt_Import 文件不是加密文件";
inline constexpr char kProtectionCheckOpenFailed[] = "DataIsEncrypt 源文件打开失败";
inline constexpr wchar_t kProtectionCheckShortRead[] = L"DataIsEncrypt 文件读取长度错误";

}  // namespace tavelin::messages
