#include "data/records.h"

#include <algorithm>
#include <cstring>

namespace kelv::data {

namespace {

// Little-endian cursors over a record's bytes; each field moves the cursor by its width.
struct Reader {
  const std::uint8_t* p;

  std::int16_t i16() {
    const auto v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    p += 2;
    return static_cast<std::int16_t>(v);
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(i16()); }
  Real6 real() {
    const Real6 r = Real6::decode(p);
    p += Real6::kBytes;
    return r;
  }
  // In place: a text returned by value and copied into the record cost more than all the
  // record's other fields.
  template <std::size_t N>
  void text(LStr<N>& s) {
    s.decode_from(p);
    p += N + 1;
  }
  void ints(Monthly<std::int16_t>& a) {
    for (auto& v : a) v = i16();
  }
  void reals(Monthly<Real6>& a) {
    for (auto& v : a) v = real();
  }
};

struct Writer {
  std::uint8_t* p;

  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u16(std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xff);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p += 2;
  }
  void real(Real6 r) {
    r.encode(p);
    p += Real6::kBytes;
  }
  template <std::size_t N>
  void text(const LStr<N>& s) {
    s.encode(p);
    p += N + 1;
  }
  void ints(const Monthly<std::int16_t>& a) {
    for (auto v : a) i16(v);
  }
  void reals(const Monthly<Real6>& a) {
    for (auto v : a) real(v);
  }
};

}  // namespace

// PasswordRecord, 24 bytes:
//   0 LStr[9] system_password | 10 int16 login_id | 12 LStr[9] login_password
//   22 LStr[1] require_passwords
PasswordRecord decode_password(const std::uint8_t* bytes) {
  Reader in{bytes};
  PasswordRecord r;
  in.text(r.system_password);
  r.login_id = in.i16();
  in.text(r.login_password);
  in.text(r.require_passwords);
  return r;
}

void encode(const PasswordRecord& r, std::uint8_t* bytes) {
  Writer out{bytes};
  out.text(r.system_password);
  out.i16(r.login_id);
  out.text(r.login_password);
  out.text(r.require_passwords);
}

// MasterRecord, 2039 bytes:
//   0 int16 user_id | 2 LStr[9] personal_password | 12 LStr[20] name | 33 LStr[25] address
//   59 LStr[25] city_state | 85 LStr[25] zip | 111 LStr[1] sex | 113 int16 weight | 115 int16 age
//   117 int16[12] fitness_level | 141 Real6[12] points | 213 Real6[12] calories
//   285 int16[12] prev_fitness_level | 309 Real6[12] prev_points
//   381 exercise_totals: for codes 1..49 in order, int16[12] minutes, then the amount array if
//       the code stores one: Real6[12] for codes 1 and 2, int16[12] for 3 and the codes of
//       stored_amount (65 arrays, 1656 bytes)
//   2037 int16 test_fit_level
StoredAmount stored_amount(int code) {
  switch (code) {
    case 1:
    case 2:
      return StoredAmount::real;
    case 3:
    case 6:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 21:
    case 22:
    case 35:
    case 38:
    case 39:
    case 45:
    case 48:
      return StoredAmount::whole;
    default:
      return StoredAmount::none;
  }
}

MasterRecord decode_master(const std::uint8_t* bytes) {
  Reader in{bytes};
  MasterRecord r;
  r.user_id = in.i16();
  in.text(r.personal_password);
  in.text(r.name);
  in.text(r.address);
  in.text(r.city_state);
  in.text(r.zip);
  in.text(r.sex);
  r.weight = in.i16();
  r.age = in.i16();
  in.ints(r.fitness_level);
  in.reals(r.points);
  in.reals(r.calories);
  in.ints(r.prev_fitness_level);
  in.reals(r.prev_points);
  for (int code = 1; code <= kCodes; ++code) {
    CodeTotals& t = r.totals(code);
    in.ints(t.minutes);
    switch (stored_amount(code)) {
      case StoredAmount::real:
        in.reals(t.real_amount);
        break;
      case StoredAmount::whole:
        in.ints(t.whole_amount);
        break;
      case StoredAmount::none:
        break;
    }
  }
  r.test_fit_level = in.i16();
  return r;
}

void encode(const MasterRecord& r, std::uint8_t* bytes) {
  Writer out{bytes};
  out.i16(r.user_id);
  out.text(r.personal_password);
  out.text(r.name);
  out.text(r.address);
  out.text(r.city_state);
  out.text(r.zip);
  out.text(r.sex);
  out.i16(r.weight);
  out.i16(r.age);
  out.ints(r.fitness_level);
  out.reals(r.points);
  out.reals(r.calories);
  out.ints(r.prev_fitness_level);
  out.reals(r.prev_points);
  for (int code = 1; code <= kCodes; ++code) {
    const CodeTotals& t = r.totals(code);
    out.ints(t.minutes);
    switch (stored_amount(code)) {
      case StoredAmount::real:
        out.reals(t.real_amount);
        break;
      case StoredAmount::whole:
        out.ints(t.whole_amount);
        break;
      case StoredAmount::none:
        break;
    }
  }
  out.i16(r.test_fit_level);
}

// HistoryRecord, 41 bytes:
//   0 uint16 reserved | 2 LStr[6] date (YYMMDD) | 9 int16 code | 11 Real6 time
//   17 Real6 amount | 23 Real6 elevation | 29 Real6 points | 35 Real6 calories
HistoryRecord decode_history(const std::uint8_t* bytes) {
  Reader in{bytes};
  HistoryRecord r;
  r.reserved = in.u16();
  in.text(r.date);
  r.code = in.i16();
  r.time = in.real();
  r.amount = in.real();
  r.elevation = in.real();
  r.points = in.real();
  r.calories = in.real();
  return r;
}

void encode(const HistoryRecord& r, std::uint8_t* bytes) {
  Writer out{bytes};
  out.u16(r.reserved);
  out.text(r.date);
  out.i16(r.code);
  out.real(r.time);
  out.real(r.amount);
  out.real(r.elevation);
  out.real(r.points);
  out.real(r.calories);
}

void reencode_history(const std::uint8_t* stored, std::uint8_t* bytes) {
  std::uint8_t out[HistoryRecord::kSize] = {};
  out[0] = stored[0];  // reserved
  out[1] = stored[1];
  const std::uint8_t length = std::min<std::uint8_t>(stored[2], 6);  // the date as LStr<6>
  out[2] = length;
  std::copy_n(stored + 3, length, out + 3);
  out[9] = stored[9];  // code
  out[10] = stored[10];
  // A real decodes exactly and encodes back to its bytes, but for a zero exponent: 0.
  for (std::size_t at = 11; at < HistoryRecord::kSize; at += Real6::kBytes) {
    if (stored[at] != 0) std::copy_n(stored + at, Real6::kBytes, out + at);
  }
  std::copy_n(out, HistoryRecord::kSize, bytes);
}

MasterRecord new_master_record(int user_id) {
  MasterRecord r;
  r.user_id = static_cast<std::int16_t>(user_id);
  r.sex = LStr<1>::from(" ");
  return r;
}

MasterRecord deleted_master_record(int user_id) {
  MasterRecord r = new_master_record(user_id);
  r.personal_password = LStr<9>::from(" ");
  r.name = LStr<20>::from(" ");
  r.address = LStr<25>::from(" ");
  r.city_state = LStr<25>::from(" ");
  r.zip = LStr<25>::from(" ");
  return r;
}

bool is_deleted_form(const MasterRecord& r) {
  // Compare the stored bytes past user_id: the texts are " " and every number 0.
  std::uint8_t a[MasterRecord::kSize];
  std::uint8_t b[MasterRecord::kSize];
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
  const auto zero = [](Real6 v) { return v.value() == 0; };
  return r.reserved == 1 && r.date.empty() && r.code == 0 && zero(r.time) && zero(r.amount) &&
         zero(r.elevation) && zero(r.points) && zero(r.calories);
}

}  // namespace kelv::data
