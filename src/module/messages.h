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

// Export encryption.
inline constexpr char kExportEncryptBadConfig[] = "DataEncrypt_Export 配置文件不对";
inline constexpr wchar_t kExportEncryptKeyBlockFailed[] = L"DataEncrypt_Export IPK_Encrypt_Data Err[%d]";
inline constexpr char kExportEncryptContentFailed[] = "DataEncrypt_Export 文件加密失败";
inline constexpr char kExportEncryptOpenTargetFailed[] = "DataEncrypt_Export 打开目标文件失败";
// Not every byte of the target could be written (a full disk, a lost share).
inline constexpr char kExportEncryptWriteTargetFailed[] = "DataEncrypt_Export 写入目标文件失败";

// Export decryption.
inline constexpr char kExportDecryptBadConfig[] = "DataDecrypt_Export 配置文件不对";
inline constexpr char kExportDecryptOpenSourceFailed[] = "DataDecrypt_Export 源文件打开失败";
inline constexpr wchar_t kExportDecryptBadLength[] = L"DataDecrypt_Export 文件长度错误";
inline constexpr wchar_t kExportDecryptNoMemory[] = L"DataDecrypt_Export 内存分配不足";
inline constexpr wchar_t kExportDecryptShortRead[] = L"DataDecrypt_Export 文件读取长度错误";
inline constexpr wchar_t kExportDecryptBadSlot[] = L"DataDecrypt_Export 配置文件当前企业标识不对";
inline constexpr wchar_t kExportDecryptBadContent[] = L"DataDecrypt_Export 文件内容错误";

// Import encryption.
inline constexpr char kImportEncryptBadConfig[] = "DataEncrypt_Import 配置文件不对";
inline constexpr char kImportEncryptNoFingerprint[] = "DataEncrypt_Import 文件MD5获取失败";
inline constexpr char kImportEncryptSignFailed[] = "DataEncrypt_Import 签名失败";
// The record's length field is one byte: a longer signature cannot be recorded.
inline constexpr char kImportEncryptSignatureTooLong[] = "DataEncrypt_Import 签名长度超过255字节[%u]";
inline constexpr char kImportEncryptContentFailed[] = "DataEncrypt_Import 文件加密失败";
inline constexpr char kImportEncryptOpenTargetFailed[] = "DataEncrypt_Import 打开目标文件失败";
inline constexpr char kImportEncryptWriteTargetFailed[] = "DataEncrypt_Import 写入目标文件失败";

// Import decryption.
inline constexpr wchar_t kImportDecryptBadLength[] = L"DataDecrypt_Import 文件长度错误";
inline constexpr wchar_t kImportDecryptNoMemory[] = L"DataDecrypt_Import 内存分配不足";
inline constexpr wchar_t kImportDecryptShortRead[] = L"DataDecrypt_Import 文件读取长度错误";
inline constexpr wchar_t kImportDecryptBadContent[] = L"DataDecrypt_Import 文件内容错误";
inline constexpr char kImportDecryptNoFingerprint[] = "DataDecrypt_Import 文件MD5获取失败";
inline constexpr char kImportDecryptBadSignature[] = "DataDecrypt_Import 验证签失败";

}  // namespace tavelin::messages
