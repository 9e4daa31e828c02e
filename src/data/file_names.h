// The names of the folder's main files, and where a name of a folder is.
#pragma once

#include <string>
#include <string_view>

namespace kelv::data {

inline constexpr std::string_view kPasswordFile = "kelvpw.dat";
inline constexpr std::string_view kMasterFile = "kelvmast.dat";
inline constexpr std::string_view kSummaryFile = "kelvmast.sum";

// `name` inside `dir`; an empty dir is the current directory (the name alone).
inline std::string path_in(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

}  // namespace kelv::data
