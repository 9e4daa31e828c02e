/*
 * Turns journal records into bytes and back, keeping no state between calls. Each append function
 * notes where its record starts, writes head and payload, and closes it with a CRC over everything
 * since that start. The decoders take a head already read and check kind and length, but neither
 * the CRC nor how many bytes lie behind the payload pointer, so the caller sees to both.
 */
#include "data/journal_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kelv::data::journal_format {

namespace {

// Low byte first: 0x0102 at width 4 is appended as 02 01 00 00, and bits above the width are
// dropped.
void put(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_at(std::uint8_t* p, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get(const std::uint8_t* p, int width) {
  std::uint64_t v = 0;
  // Widened before the shift, because a byte would otherwise be promoted to int, too narrow for
  // the shifts of an 8-byte field.
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void put_head(Bytes& out, char kind, std::uint64_t length) {
  out.push_back(static_cast<std::uint8_t>(kind));
  put(out, length, 4);
}

void end_record(Bytes& out, std::size_t start) {
  // The CRC is worked out before put appends it, so it covers kind, length and payload but not
  // itself.
  put(out, crc32(out.data() + start, out.size() - start), 4);
}

}  // namespace

std::uint32_t crc32_more(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  // zlib's takes and gives the finished value, which is the running one inverted.
  return ~static_cast<std::uint32_t>(::crc32_z(~c & 0xFFFFFFFFu, p, n));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  return crc_end(crc32_more(kCrcStart, p, n));
}

void append_header(Bytes& out, std::string_view magic) {
  const std::size_t start = out.size();
  put_head(out, kHeaderKind, magic.size());
  out.insert(out.end(), magic.begin(), magic.end());
  end_record(out, start);
}

void append_file(Bytes& out, const FileEntry& f) {
  const std::size_t start = out.size();
  // The name's length is not stored but follows from the payload's: hist007.dat gives 25 + 11 =
  // 36, a record of 45 bytes.
  put_head(out, kFileKind, kFileFixed + f.name.size());
  put(out, f.id, 4);
  out.push_back(f.created ? kCreated : 0);
  put(out, f.size, 8);
  put(out, f.mode, 4);
  put(out, f.uid, 4);
  put(out, f.gid, 4);
  out.insert(out.end(), f.name.begin(), f.name.end());
  end_record(out, start);
}

// The pointer is good only until out grows again, so the bytes must be filled in before end_range
// appends the CRC.
std::uint8_t* begin_range(Bytes& out, const RangeHead& r) {
  const std::array<std::uint8_t, kRangeHeadSize> head = range_head(r);
  out.insert(out.end(), head.begin(), head.end());
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(r.size));
  return out.data() + at;
}

void end_range(Bytes& out, std::size_t start) {
  end_record(out, start);
}

void append_range(Bytes& out, const RangeHead& r, const std::uint8_t* bytes) {
  const std::size_t start = out.size();
  std::uint8_t* to = begin_range(out, r);
  // An empty range could come with a null pointer, which memcpy does not accept even for 0 bytes.
  if (r.size > 0) std::memcpy(to, bytes, static_cast<std::size_t>(r.size));
  end_range(out, start);
}

void append_commit(Bytes& out, const std::vector<SizeAfter>& sizes) {
  const std::size_t start = out.size();
  put_head(out, kCommitKind, sizes.size() * kCommitEntry);
  for (const SizeAfter& s : sizes) {
    put(out, s.id, 4);
    put(out, s.size, 8);
  }
  end_record(out, start);
}

std::array<std::uint8_t, kRangeHeadSize> range_head(const RangeHead& r) {
  std::array<std::uint8_t, kRangeHeadSize> head{};
  head[0] = static_cast<std::uint8_t>(r.new_bytes ? kNewBytesKind : kRangeKind);
  put_at(head.data() + 1, kRangeFixed + r.size, 4);
  put_at(head.data() + kHeadSize, r.id, 4);
  put_at(head.data() + kHeadSize + 4, r.offset, 8);
  return head;
}

std::array<std::uint8_t, kCrcSize> range_crc(const std::array<std::uint8_t, kRangeHeadSize>& head,
                                             const std::uint8_t* bytes) {
  // The size is taken back from the head: a length of 112 there means 100 bytes are read from the
  // caller. The CRC equals the one end_record gives for the same record in one piece.
  const std::uint64_t size = get(head.data() + 1, 4) - kRangeFixed;
  std::array<std::uint8_t, kCrcSize> crc{};
  put_at(crc.data(),
         crc_end(crc32_more(crc32_more(kCrcStart, head.data(), head.size()), bytes,
                            static_cast<std::size_t>(size))),
         4);
  return crc;
}

RecordHead decode_head(const std::uint8_t (&head)[kHeadSize]) {
  return RecordHead{static_cast<char>(head[0]), get(head + 1, 4)};
}

std::uint32_t decode_crc(const std::uint8_t (&stored)[kCrcSize]) {
  return static_cast<std::uint32_t>(get(stored, 4));
}

Version decode_header(const RecordHead& h, const std::uint8_t* payload) {
  // Kind and length are tested first, so memcmp reads the payload only when it is as long as the
  // magic.
  const bool ours = h.kind == kHeaderKind && h.length == kMagic.size() &&
                    std::memcmp(payload, kMagic.data(), kMagic.size()) == 0;
  return ours ? Version::this_one : Version::another;
}

std::optional<FileEntry> decode_file(const RecordHead& h, const std::uint8_t* payload) {
  // Below kFileFixed the subtraction for the name's length would wrap round to a huge number;
  // exactly kFileFixed passes with an empty name.
  if (h.kind != kFileKind || h.length < kFileFixed || h.length > kFileFixed + kLongestName) {
    return std::nullopt;
  }
  FileEntry f;
  f.id = static_cast<std::uint32_t>(get(payload, 4));
  f.created = (payload[4] & kCreated) != 0;
  f.size = get(payload + 5, 8);
  f.mode = static_cast<std::uint32_t>(get(payload + 13, 4));
  f.uid = static_cast<std::uint32_t>(get(payload + 17, 4));
  f.gid = static_cast<std::uint32_t>(get(payload + 21, 4));
  f.name.assign(reinterpret_cast<const char*>(payload + kFileFixed),
                static_cast<std::size_t>(h.length - kFileFixed));
  return f;
}

std::optional<RangeHead> decode_range(const RecordHead& h, const std::uint8_t* payload) {
  if ((h.kind != kRangeKind && h.kind != kNewBytesKind) || h.length < kRangeFixed) {
    return std::nullopt;
  }
  return RangeHead{static_cast<std::uint32_t>(get(payload, 4)), get(payload + 4, 8),
                   h.length - kRangeFixed, h.kind == kNewBytesKind};
}

std::optional<std::vector<SizeAfter>> decode_commit(const RecordHead& h,
                                                    const std::uint8_t* payload) {
  // A length of 0 passes and gives an empty list, which is not the same as nothing; 24 gives two
  // entries, read at 0 and 12.
  if (h.kind != kCommitKind || h.length % kCommitEntry != 0) return std::nullopt;
  std::vector<SizeAfter> sizes;
  for (std::uint64_t at = 0; at < h.length; at += kCommitEntry) {
    sizes.push_back({static_cast<std::uint32_t>(get(payload + at, 4)), get(payload + at + 4, 8)});
  }
  return sizes;
}

}  // namespace kelv::data::journal_format
