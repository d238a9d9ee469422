// The entry of a host program on POSIX: the command-line words are UTF-8 already.
#include <string>
#include <vector>

#include "platform/host_services.h"

int main(int argc, char** argv) {
  return tavelin::platform::ProgramMain(std::vector<std::string>(argv, argv + argc));
}
