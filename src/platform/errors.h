// Why a call of this layer failed.
#pragma once

#include <cstdint>

namespace tavelin::platform {

// The OS error code of the most recent failed call of this layer on the calling thread
// (GetLastError() on Windows, errno on POSIX), for the calls whose contract says so. Each
// implementation records it in one place; a call that succeeds leaves it as it was.
uint32_t LastError();

}  // namespace tavelin::platform
