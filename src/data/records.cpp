#include "data/records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kelv::data {

namespace {

// Little-endian cursors over a record's bytes; each field moves the cursor by its width.
struct Reader {
  // No length is checked here: the buffer must hold the record's whole kSize bytes.
  const std::uint8_t* p;

  std::int16_t i16() {
    // The bytes are joined unsigned and only then given a sign: FF FF becomes 65535, then -1.
    const auto v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    p += 2;
    return static_cast<std::int16_t>(v);
  }
  void get(std::int16_t& v) { v = i16(); }
  void get(std::uint16_t& v) { v = static_cast<std::uint16_t>(i16()); }
  void get(values::Real6& v) {
    v = values::Real6::decode(p);
    p += values::Real6::kBytes;
  }
  // In place: a text returned by value and copied into the record cost more than all the
  // record's other fields.
  template <std::size_t N>
  void get(values::LStr<N>& s) {
    // The cursor skips the full capacity plus the length byte however short the text is, so the
    // next field stays at its fixed place: LStr<6> takes 7 bytes.
    s.decode_from(p);
    p += N + 1;
  }
  template <class T>
  void get(Monthly<T>& a) {
    for (auto& v : a) get(v);
  }
  void get(ExerciseTotals& totals) {
    for (int code = 1; code <= kCodes; ++code) {
      CodeTotals& t = totals[static_cast<std::size_t>(code - 1)];
      get(t.minutes);
      // An amount the layout does not store takes no bytes and keeps its zeros. Code 1 uses 24 +
      // 72 bytes, code 3 uses 24 + 24, and code 4 just the 24 of its minutes.
      if (stored_amount(code) == StoredAmount::real) get(t.real_amount);
      if (stored_amount(code) == StoredAmount::whole) get(t.whole_amount);
    }
  }
};

struct Writer {
  std::uint8_t* p;

  void put(std::int16_t v) { put(static_cast<std::uint16_t>(v)); }
  void put(std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xff);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p += 2;
  }
  void put(values::Real6 r) {
    r.encode(p);
    p += values::Real6::kBytes;
  }
  template <std::size_t N>
  void put(const values::LStr<N>& s) {
    s.encode(p);
    p += N + 1;
  }
  template <class T>
  void put(const Monthly<T>& a) {
    for (const auto& v : a) put(v);
  }
  // Must make the same choices as Reader::get, or the fields after it shift. An amount held in the
  // array its code does not store is left out.
  void put(const ExerciseTotals& totals) {
    for (int code = 1; code <= kCodes; ++code) {
      const CodeTotals& t = totals[static_cast<std::size_t>(code - 1)];
      put(t.minutes);
      if (stored_amount(code) == StoredAmount::real) put(t.real_amount);
      if (stored_amount(code) == StoredAmount::whole) put(t.whole_amount);
    }
  }
};

template <class Record, class Layout>
Record decode_fields(const Layout& layout, const std::uint8_t* bytes) {
  Reader in{bytes};
  Record r;
  // A comma fold runs left to right, which the shared cursor depends on.
  std::apply([&](const auto&... f) { (in.get(r.*f.member), ...); }, layout);
  return r;
}

// Flattened: left to itself GCC calls the walk of the master record's list out of line, which
// makes encoding a record about twice as slow.
template <class Record, class Layout>
[[gnu::flatten]] void encode_fields(const Layout& layout, const Record& r, std::uint8_t* bytes) {
  Writer out{bytes};
  std::apply([&](const auto&... f) { (out.put(r.*f.member), ...); }, layout);
}

}  // namespace

PasswordRecord decode_password(const std::uint8_t* bytes) {
  return decode_fields<PasswordRecord>(kPasswordLayout, bytes);
}

void encode(const PasswordRecord& r, std::uint8_t* bytes) {
  encode_fields(kPasswordLayout, r, bytes);
}

MasterRecord decode_master(const std::uint8_t* bytes) {
  return decode_fields<MasterRecord>(kMasterLayout, bytes);
}

void encode(const MasterRecord& r, std::uint8_t* bytes) {
  encode_fields(kMasterLayout, r, bytes);
}

HistoryRecord decode_history(const std::uint8_t* bytes) {
  return decode_fields<HistoryRecord>(kHistoryLayout, bytes);
}

void encode(const HistoryRecord& r, std::uint8_t* bytes) {
  encode_fields(kHistoryLayout, r, bytes);
}

void reencode_history(const std::uint8_t* stored, std::uint8_t* bytes) {
  constexpr std::size_t kDate = offset_of(kHistoryLayout, "date");
  constexpr std::size_t kCode = offset_of(kHistoryLayout, "code");
  constexpr std::size_t kReals = offset_of(kHistoryLayout, "time");  // the reals to the end
  constexpr std::size_t kDateLength = decltype(HistoryRecord::date)::kCapacity;
  // The copies below rely on these places: 2, then 2 + 6 + 1 = 9, then 11, which leaves 30 bytes
  // for five reals.
  static_assert(kDate == 2 && kCode == kDate + kDateLength + 1 && kReals == kCode + 2);
  // Starts as zeros, so whatever is not copied is cleared: the bytes after a short date, and a
  // real with a zero exponent.
  std::uint8_t out[HistoryRecord::kSize] = {};
  std::copy_n(stored, kDate, out);  // reserved
  const std::uint8_t length = std::min<std::uint8_t>(stored[kDate], kDateLength);
  out[kDate] = length;
  std::copy_n(stored + kDate + 1, length, out + kDate + 1);
  std::copy_n(stored + kCode, 2, out + kCode);
  // A real decodes exactly and encodes back to its bytes, but for a zero exponent: 0.
  for (std::size_t at = kReals; at < HistoryRecord::kSize; at += values::Real6::kBytes) {
    if (stored[at] != 0) std::copy_n(stored + at, values::Real6::kBytes, out + at);
  }
  // Written last, from a separate buffer, so stored and bytes may be the same memory.
  std::copy_n(out, HistoryRecord::kSize, bytes);
}

MasterRecord new_master_record(int user_id) {
  MasterRecord r;
  r.user_id = static_cast<std::int16_t>(user_id);
  // The one text that does not start empty.
  r.sex = values::LStr<1>::from(" ");
  return r;
}

MasterRecord deleted_master_record(int user_id) {
  MasterRecord r = new_master_record(user_id);
  // Every text of the record is one blank.
  for_each_field(kMasterLayout, [&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    if constexpr (IsText<T>::value) r.*f.member = T::from(" ");
  });
  return r;
}

bool is_deleted_form(const MasterRecord& r) {
  // Compare the stored bytes past user_id: the texts are " " and every number 0.
  std::uint8_t a[MasterRecord::kSize];
  std::uint8_t b[MasterRecord::kSize];
  // Taking the ID from r makes those two bytes equal, so the other fields decide. A record fresh
  // from new_master_record does not match, its name being empty rather than one space.
  MasterRecord blank = deleted_master_record(r.user_id);
  encode(r, a);
  encode(blank, b);
  return std::memcmp(a, b, MasterRecord::kSize) == 0;
}

HistoryRecord history_header() {
  HistoryRecord r;
  r.reserved = 1;
  return r;
}

bool is_history_header(const HistoryRecord& r) {
  const auto zero = [](values::Real6 v) { return v.value() == 0; };
  return r.reserved == 1 && r.date.empty() && r.code == 0 && zero(r.time) && zero(r.amount) &&
         zero(r.elevation) && zero(r.points) && zero(r.calories);
}

}  // namespace kelv::data
