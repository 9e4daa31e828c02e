// Zip archives (through libzip), read in place: an entry is a stream of its bytes, an archive
// inside an archive is held in memory, nothing is unpacked to disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/activity.h"

namespace kelv::formats {

namespace limits {
constexpr std::size_t kZipEntries = 200000;
// An archive inside an archive is held in memory while its entries are read; it packs
// already packed files, so it is hardly smaller packed than unpacked.
constexpr std::uint64_t kInnerArchiveBytes = 512u << 20;
constexpr std::uint64_t kInnerArchiveRatio = 4;
}  // namespace limits

struct ZipEntry {
  std::string name;  // the path inside the archive, "/" between folders
  std::uint64_t index = 0;
  std::uint64_t size = 0;        // as the archive declares it
  std::uint64_t compressed = 0;  // likewise
};

class ZipArchive {
 public:
  // The archive in the regular file `fd`, which it takes over. Throws DecodeError for one that
  // is no zip archive, is damaged, has more than limits::kZipEntries entries, or whose entries
  // claim more packed bytes than the archive holds (entries that overlap: a zip bomb).
  static std::unique_ptr<ZipArchive> open(int fd);
  // The archive that is the entry `e` of `outer`; the entry's bytes are held in memory, so one
  // that would unpack past the limits above is refused before they are read.
  static std::unique_ptr<ZipArchive> open_inner(ZipArchive& outer, const ZipEntry& e);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The files in it (folders left out), in the archive's order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The entry's bytes, at most limits::kDecodedBytes of them; valid while the archive lives.
  // Throws DecodeError (an entry declared larger is refused before it is read).
  std::unique_ptr<ByteSource> open_entry(const ZipEntry& e);

 private:
  struct Handle;
  ZipArchive(std::unique_ptr<Handle> handle, std::vector<std::uint8_t> bytes, std::uint64_t size);
  std::vector<std::uint8_t> bytes_;  // of an archive held in memory; outlives the handle
  std::unique_ptr<Handle> handle_;
  std::vector<ZipEntry> entries_;
};

}  // namespace kelv::formats
