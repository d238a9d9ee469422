#include "support/file_size_limit.h"

namespace tavelin::testing {

// Windows has no per-process cap on file sizes.
FileSizeLimit::FileSizeLimit(uint64_t) {}
FileSizeLimit::~FileSizeLimit() {}
bool FileSizeLimit::Available() { return false; }

}  // namespace tavelin::testing
