#include <signal.h>
#include <sys/resource.h>

#include "support/file_size_limit.h"

namespace tavelin::testing {

// The file-size resource limit; a write past it fails with EFBIG once SIGXFSZ, which
// would end the process, is ignored.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  saved_[0] = limit.rlim_cur;
  saved_[1] = limit.rlim_max;
  signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  limit.rlim_cur = saved_[0];
  limit.rlim_max = saved_[1];
  setrlimit(RLIMIT_FSIZE, &limit);
}

bool FileSizeLimit::Available() { return true; }

}  // namespace tavelin::testing
