// What the program can tell about a call's source and target before it calls the system:
// a source that is not there, a folder, standard input or output in place of a file, and a
// container handed to the wrong command. Each refusal carries the result the system would
// give for it, so that the exit status is the same with the check as without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system_library.h"

namespace tavelin::cli {

struct Refusal {
  int32_t result = RESULT_FAILED;
  // Why, in words for the operator, after the source's name: "it does not exist".
  std::string reason;
};

// The source as the operation would meet it. `shown` is the source as given.
std::optional<Refusal> CheckSource(const OperationInfo& operation, const std::string& shown);

// The target of a single call, as given.
std::optional<Refusal> CheckTarget(const std::string& shown);

// A single call: its source, then its target.
std::optional<Refusal> CheckCall(const OperationInfo& operation, const std::string& source,
                                 const std::string& target);

// The line a refusal prints: "tavelin COMMAND: SOURCE: result N: REASON; not started".
std::string RefusalLine(const OperationInfo& operation, const std::string& source,
                        const Refusal& refusal);

}  // namespace tavelin::cli
