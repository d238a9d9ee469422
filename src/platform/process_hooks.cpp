// The registered process hooks and whether the load hook has run, as plain values that need
// no static constructor: the load hook may come before any of them has run.
#include "platform/process_hooks.h"

#include "platform/os_calls.h"

namespace tavelin::platform {
namespace {

constinit ProcessHooks registered;
constinit bool attached = false;

}  // namespace

void SetProcessHooks(ProcessHooks hooks) {
  registered = hooks;
  if (attached && registered.attach != nullptr) registered.attach();
}

namespace os {

void ProcessAttached() {
  attached = true;
  if (registered.attach != nullptr) registered.attach();
}

void ProcessDetaching() {
  if (registered.detach != nullptr) registered.detach();
  attached = false;
}

}  // namespace os
}  // namespace tavelin::platform
