// The real programs with the machine's clock set: libfaketime preloaded, the clock starting at
// a given moment and running on from there, whatever day the test runs.
#pragma once

#include <cstdlib>
#include <string>

namespace kelv::testing {

inline bool fake_clock_missing() {
  return std::system("command -v faketime >/dev/null 2>&1") != 0;
}

// What goes before a sh command for its clock to start at `when`, "YYYY-MM-DD HH:MM:SS" in the
// machine's time zone. The library is preloaded directly: the faketime wrapper's offsets go
// wrong when it runs under a faked clock itself (make test-calendar). The sanitizer runtime
// would refuse to start behind a preloaded library; it works behind this one.
inline std::string clock_at(const std::string& when) {
  return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
         "LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='@" +
         when + "' ";
}

}  // namespace kelv::testing
