// Journals as a hostile member of the group writes them, made with the program's own encoders:
// for the tests of any folder that plant one and hold the command against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/journal_format.h"

namespace kelv::testing {

struct PlantedFile {
  PlantedFile(std::string n, bool c = false, std::uint64_t s = 0, unsigned m = 0600, unsigned u = 0,
              unsigned g = 0, std::vector<std::uint8_t> b = {})
      : name(std::move(n)), created(c), size(s), mode(m), uid(u), gid(g), bytes(std::move(b)) {}
  std::string name;
  bool created;
  std::uint64_t size;
  unsigned mode;
  unsigned uid;
  unsigned gid;
  std::vector<std::uint8_t> bytes;  // one saved range at offset 0, when not empty
};

// The header with `magic`, then each file numbered from 0, its saved range after it.
inline std::vector<std::uint8_t> planted_journal(
    const std::vector<PlantedFile>& files, std::string_view magic = data::journal_format::kMagic) {
  namespace fmt = data::journal_format;
  fmt::Bytes j;
  fmt::append_header(j, magic);
  for (std::uint32_t id = 0; id < files.size(); ++id) {
    const PlantedFile& f = files[id];
    fmt::append_file(j, {id, f.created, f.size, f.mode, f.uid, f.gid, f.name});
    if (!f.bytes.empty()) fmt::append_range(j, {id, 0, f.bytes.size()}, f.bytes.data());
  }
  return j;
}

// A saved range of `bytes` at `offset` of file `id`.
inline void plant_range(std::vector<std::uint8_t>& j, std::uint32_t id, std::uint64_t offset,
                        const std::vector<std::uint8_t>& bytes) {
  data::journal_format::append_range(j, {id, offset, bytes.size()}, bytes.data());
}

// Only the head of a range record claiming `size` saved bytes: the rest is for the caller.
inline void plant_range_head(std::vector<std::uint8_t>& j, std::uint32_t id, std::uint64_t offset,
                             std::uint64_t size) {
  const auto head = data::journal_format::range_head({id, offset, size});
  j.insert(j.end(), head.begin(), head.end());
}

}  // namespace kelv::testing
