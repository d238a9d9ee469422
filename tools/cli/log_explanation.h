// What the program prints after a failing call: each line the call added to the output
// library's file, then in English what it means and, for a line with a number, what the
// number is (the operating system's words for its error code, or the development key
// device's name for its result).
//
//   log: 2026-12-22T14:03:07.123Z 4 Tavelin .\Tavelin:17 FileEn - 源文件打开失败[2]
//     means: the source could not be opened (system error n)
//     n = 2: No such file or directory
#pragma once

#include <string>
#include <vector>

namespace tavelin::cli {

// The text for `lines` (raw lines of the file, without their line ends).
std::string ExplainedLogLines(const std::vector<std::string>& lines);

}  // namespace tavelin::cli
