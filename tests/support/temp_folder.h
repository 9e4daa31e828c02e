// A fresh, empty folder per test, removed with everything in it afterwards, and the file
// reading and writing the tests do in it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelv::testing {

// Whether the folder is the current folder while it lives: the screens and the reports work in
// the current folder, kelvtool in the folder it is given.
enum class Current { keep, enter };

class TempFolder {
 public:
  explicit TempFolder(Current current = Current::keep) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (current == Current::enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path previous_;  // empty unless entered
};

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same bytes as text, for files compared with string literals.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every file of a folder by name with its bytes; the lock file kelv.lck, empty and never part of
// a change, and folders inside (a backup) are left out.
inline std::map<std::string, std::vector<std::uint8_t>> folder_files(const std::string& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.is_directory()) continue;
    const std::string name = f.path().filename().string();
    if (name != "kelv.lck") files[name] = read_bytes(f.path().string());
  }
  return files;
}

}  // namespace kelv::testing
