// The journal's encoders and decoders agree with each other and with the layout its header
// documents, byte for byte.
#include "data/journal_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelv::data::journal_format {
namespace {

// Copies the first kHeadSize bytes into an array of that size and decodes them, so the record must
// hold at least that many. In a longer buffer this gives the head of the first record.
RecordHead head_of(const Bytes& record) {
  std::uint8_t head[kHeadSize];
  std::memcpy(head, record.data(), kHeadSize);
  return decode_head(head);
}

// The CRC the record ends with holds for the bytes before it.
bool sealed(const Bytes& record) {
  // The stored CRC is the last kCrcSize bytes and covers the head as well as the payload. A record
  // shorter than that would make the subtraction wrap.
  std::uint8_t stored[kCrcSize];
  std::memcpy(stored, record.data() + record.size() - kCrcSize, kCrcSize);
  return crc32(record.data(), record.size() - kCrcSize) == decode_crc(stored);
}

TEST(JournalFormat, Crc32IsTheCommonOneTakenInAnyPieces) {
  const std::string text = "123456789";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(crc32(p, text.size()), 0xCBF43926u);
  Bytes long_input(1000);
  for (std::size_t i = 0; i < long_input.size(); ++i)
    long_input[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint32_t whole = crc32(long_input.data(), long_input.size());
  // The cuts 7, 8 and 9 lie on both sides of an eight-byte step. The unfinished value of the first
  // piece must go into the second call, and crc_end comes once, after the last piece.
  for (const std::size_t cut : {1u, 7u, 8u, 9u, 500u}) {
    const std::uint32_t c = crc32_more(kCrcStart, long_input.data(), cut);
    EXPECT_EQ(crc_end(crc32_more(c, long_input.data() + cut, long_input.size() - cut)), whole)
        << cut;
  }
}

TEST(JournalFormat, TheHeaderIsItsKindLengthMagicAndCrc) {
  Bytes j;
  append_header(j);
  // The length 8 counts the magic alone, without head or CRC, and is stored as four bytes, lowest
  // first.
  const Bytes expected_start = {'H', 8, 0, 0, 0, 'K', 'E', 'L', 'V', 'J', 'N', 'L', '1'};
  ASSERT_EQ(j.size(), expected_start.size() + kCrcSize);
  EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), j.begin()));
  EXPECT_TRUE(sealed(j));
  EXPECT_EQ(decode_header(head_of(j), j.data() + kHeadSize), Version::this_one);

  struct Case {
    const char* what;
    char kind;
    std::string magic;
  };
  // "KELVJNL1+" starts with the right magic, so comparing the first eight bytes is not enough: its
  // length of 9 must count too. In the last case the magic is right and the kind byte alone
  // differs.
  const Case others[] = {
      {"a later magic", 'H', "KELVJNL2"},
      {"a longer header", 'H', "KELVJNL1+"},
      {"the magic under another kind", 'F', "KELVJNL1"},
  };
  for (const Case& c : others) {
    Bytes record;
    append_header(record, c.magic);
    record[0] = static_cast<std::uint8_t>(c.kind);
    EXPECT_EQ(decode_header(head_of(record), record.data() + kHeadSize), Version::another)
        << c.what;
  }
}

TEST(JournalFormat, AFileRecordDecodesToWhatWasEncoded) {
  // The eight bytes of the size all differ, so a swapped or dropped byte shows, and so do the uid
  // and gid.
  const FileEntry f{7, true, 0x1122334455667788ull, 0640, 1000, 100, "hist001.dat"};
  Bytes j;
  append_file(j, f);
  ASSERT_EQ(j.size(), kHeadSize + kFileFixed + f.name.size() + kCrcSize);
  EXPECT_TRUE(sealed(j));
  const std::optional<FileEntry> back = decode_file(head_of(j), j.data() + kHeadSize);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 7u);
  EXPECT_TRUE(back->created);
  EXPECT_EQ(back->size, f.size);
  EXPECT_EQ(back->mode, 0640u);
  EXPECT_EQ(back->uid, 1000u);
  EXPECT_EQ(back->gid, 100u);
  EXPECT_EQ(back->name, f.name);
  // The size before the change at offset 5 of the payload, little-endian.
  EXPECT_EQ(j[kHeadSize + 5], 0x88);
  EXPECT_EQ(j[kHeadSize + 12], 0x11);

  // The encoder writes a name one byte over the limit without complaint; it is the decoder that
  // must refuse it.
  Bytes too_long;
  append_file(too_long, {0, false, 0, 0600, 0, 0, std::string(kLongestName + 1, 'x')});
  EXPECT_FALSE(decode_file(head_of(too_long), too_long.data() + kHeadSize));
}

TEST(JournalFormat, ARangeRecordIsTheSameBuiltWholeInPlaceOrInPieces) {
  const Bytes saved = {1, 2, 3, 4, 5};
  const RangeHead r{3, 4096, saved.size()};
  Bytes whole;
  append_range(whole, r, saved.data());
  EXPECT_TRUE(sealed(whole));

  // The 2 passed to end_range is where this record starts, so the CRC must leave out the two nines
  // before it.
  Bytes in_place = {9, 9};  // after other records
  std::uint8_t* to = begin_range(in_place, r);
  std::memcpy(to, saved.data(), saved.size());
  end_range(in_place, 2);
  EXPECT_EQ(Bytes(in_place.begin() + 2, in_place.end()), whole);

  // Head and CRC made apart from the saved bytes let a caller write the three pieces in turn
  // without first copying them into one buffer.
  const auto head = range_head(r);
  const auto crc = range_crc(head, saved.data());
  Bytes pieces(head.begin(), head.end());
  pieces.insert(pieces.end(), saved.begin(), saved.end());
  pieces.insert(pieces.end(), crc.begin(), crc.end());
  EXPECT_EQ(pieces, whole);

  const std::optional<RangeHead> back = decode_range(head_of(whole), whole.data() + kHeadSize);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 3u);
  EXPECT_EQ(back->offset, 4096u);
  EXPECT_EQ(back->size, saved.size());
}

}  // namespace
}  // namespace kelv::data::journal_format
