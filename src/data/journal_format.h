// The journal's bytes: every record it holds is written by an encoder here and read by a
// decoder here, so its layout stands in one place. Internal to the data layer (and its tests).
//
// Little-endian throughout. The journal is a sequence of records, each
//   offset  width  field
//   0       1      kind: 'H', 'F' or 'R'
//   1       4      payload length n
//   5       n      payload
//   5 + n   4      CRC-32 (the common polynomial 0xEDB88320, reflected, start and final XOR
//                  0xFFFFFFFF) of the 5 + n bytes before it
// Payloads:
//   'H' the header, always the first record
//       0   8   the magic "KELVJNL1"; another magic is a journal of another version
//   'F' a file the change touches, listed before its first write
//       0   4   file id, numbered from 0 in the order listed
//       4   1   flags: 1 the change created the file
//       5   8   size before the change
//       13  4   mode (the permission bits as the writer found them)
//       17  4   uid
//       21  4   gid
//       25  ..  the name in the folder (the rest, at most 255 bytes)
//   'R' a saved range: bytes of a listed file as they were before the change
//       0   4   file id
//       4   8   offset in the file
//       12  ..  the original bytes (the rest)
//   'N' new bytes: the same layout, with bytes of the file as they are after the change
//   'C' the commit, always the last record: the change is made, and play-back finishes it
//       (the 'N' records written in order, each file then cut to its size) instead of
//       undoing it. Per file the change gave new bytes, 12 bytes:
//       0   4   file id
//       4   8   size after the change
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::data::journal_format {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kMagic = "KELVJNL1";
inline constexpr char kHeaderKind = 'H';
inline constexpr char kFileKind = 'F';
inline constexpr char kRangeKind = 'R';
inline constexpr char kNewBytesKind = 'N';
inline constexpr char kCommitKind = 'C';

inline constexpr std::size_t kHeadSize = 5;  // kind and length
inline constexpr std::size_t kCrcSize = 4;
inline constexpr std::size_t kFileFixed = 25;   // an 'F' payload before the name
inline constexpr std::size_t kRangeFixed = 12;  // an 'R' or 'N' payload before the bytes
inline constexpr std::size_t kCommitEntry = 12;  // a file of a 'C' payload
inline constexpr std::size_t kLongestName = 255;
inline constexpr std::uint8_t kCreated = 1;

// ---- CRC-32 ----

inline constexpr std::uint32_t kCrcStart = 0xFFFFFFFFu;
// The running CRC `c` (kCrcStart at first) taken on over `n` more bytes; crc_end gives the CRC.
std::uint32_t crc32_more(std::uint32_t c, const std::uint8_t* p, std::size_t n);
constexpr std::uint32_t crc_end(std::uint32_t c) {
  return c ^ 0xFFFFFFFFu;
}
std::uint32_t crc32(const std::uint8_t* p, std::size_t n);

// ---- what the records say ----

struct FileEntry {
  std::uint32_t id = 0;
  bool created = false;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string name;
};

struct RangeHead {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // of the saved bytes that follow
  bool new_bytes = false;  // an 'N' record: the bytes after the change
};

struct SizeAfter {
  std::uint32_t id = 0;
  std::uint64_t size = 0;
  bool operator==(const SizeAfter&) const = default;
};

// ---- encoders: each appends one whole record to `out` ----

void append_header(Bytes& out, std::string_view magic = kMagic);
void append_file(Bytes& out, const FileEntry& f);
void append_range(Bytes& out, const RangeHead& r, const std::uint8_t* bytes);
void append_commit(Bytes& out, const std::vector<SizeAfter>& sizes);

// A range record built in place: begin_range appends its head and room for `r.size` bytes and
// returns where they go; end_range closes the record begun at `start` (out.size() before it).
std::uint8_t* begin_range(Bytes& out, const RangeHead& r);
void end_range(Bytes& out, std::size_t start);

// A range record written in three pieces around bytes the caller holds: its head, and its CRC
// given those bytes.
inline constexpr std::size_t kRangeHeadSize = kHeadSize + kRangeFixed;
std::array<std::uint8_t, kRangeHeadSize> range_head(const RangeHead& r);
std::array<std::uint8_t, kCrcSize> range_crc(const std::array<std::uint8_t, kRangeHeadSize>& head,
                                             const std::uint8_t* bytes);

// ---- decoders ----

struct RecordHead {
  char kind = 0;
  std::uint64_t length = 0;  // of the payload
};
RecordHead decode_head(const std::uint8_t (&head)[kHeadSize]);
std::uint32_t decode_crc(const std::uint8_t (&stored)[kCrcSize]);

// The header's verdict: a journal this version writes, or one of another version (or none of
// the program's) that only its writer can play back.
enum class Version { this_one, another };
Version decode_header(const RecordHead& h, const std::uint8_t* payload);

// Nothing when the payload is too short or longer than any name.
std::optional<FileEntry> decode_file(const RecordHead& h, const std::uint8_t* payload);
// From the first kRangeFixed bytes of the payload of an 'R' or 'N' record; nothing when it is
// shorter.
std::optional<RangeHead> decode_range(const RecordHead& h, const std::uint8_t* payload);
// The whole payload of a 'C' record; nothing when its length is no whole number of files.
std::optional<std::vector<SizeAfter>> decode_commit(const RecordHead& h,
                                                    const std::uint8_t* payload);

}  // namespace kelv::data::journal_format
