// The system library's load and unload hooks: the POSIX counterpart of process attach and
// detach.
#include "platform/os_calls.h"

namespace {

__attribute__((constructor)) void AttachToProcess() { tavelin::platform::os::ProcessAttached(); }

__attribute__((destructor)) void DetachFromProcess() {
  tavelin::platform::os::ProcessDetaching();
}

}  // namespace
