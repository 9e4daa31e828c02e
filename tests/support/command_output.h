// A shell line's standard output, as the tests that run other programs read it.
#pragma once

#include <cstdio>
#include <string>

namespace kelv::testing {

// Standard output of `command` run by sh, and its wait status in `status` when asked.
inline std::string output_of(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int s = pclose(pipe);
    if (status != nullptr) *status = s;
  }
  return out;
}

}  // namespace kelv::testing
