// What the program can tell about a call's source and target before it calls the system:
// a source that is not there, a folder, standard input or output in place of a file, and a
// container handed to the wrong command. Each refusal carries the result the system would
// give for it, so that the exit status is the same with the check as without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "paths.h"
#include "system_library.h"

namespace tavelin::cli {

struct Refusal {
  int32_t result = RESULT_FAILED;
  // Why, in words for the operator, after the source's name: "it does not exist".
  std::string reason;
};

// The source as the operation would meet it. `shown` is the source as given.
std::optional<Refusal> CheckSource(const OperationInfo& operation, const std::string& shown);

// The words for a file that the system takes for a container only by its first byte.
inline constexpr char kBeginsWithTheMark[] =
    "it begins with the letter V, which the system takes for a container's mark, so it "
    "cannot be sealed as it is; put it in an archive first";

// The target of a single call, as given: not "-", and then as CheckTargetPath.
std::optional<Refusal> CheckTarget(const std::string& shown);

// A target path the system could not write: a folder, a folder that is missing or that this
// user may not write in, an existing file this user may not write.
std::optional<Refusal> CheckTargetPath(const fs::path& target);

// The folder a target is written in ("." for a bare name).
fs::path TargetFolder(const fs::path& target);

// Whether the system's container test takes the file for a container: at least a header's
// 12 bytes, the first one 'V'.
bool PassesContainerTest(const fs::path& source);

// A single call: its source, then its target.
std::optional<Refusal> CheckCall(const OperationInfo& operation, const std::string& source,
                                 const std::string& target);

// The line a refusal prints: "tavelin COMMAND: SOURCE: result N: REASON; not started".
std::string RefusalLine(const OperationInfo& operation, const std::string& source,
                        const Refusal& refusal);

}  // namespace tavelin::cli
