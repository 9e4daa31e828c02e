// Compares a test's output with a file under tests/golden/. Run the tests with
// KELV_UPDATE_GOLDEN=1 to write the files anew, then review them in the diff.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelv::testing {

inline std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(KELV_SOURCE_DIR) / "tests" / "golden" / name;
}

// Printer streams hold CR LF and form feeds, so the files are compared byte for byte.
inline void expect_golden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = golden_path(name);
  const char* update = std::getenv("KELV_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << " (run with KELV_UPDATE_GOLDEN=1)";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(actual, expected) << "differs from " << path;
}

}  // namespace kelv::testing
