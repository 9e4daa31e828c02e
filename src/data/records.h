// The record types of the data files. Each record's layout is stated once, as the field list
// below its struct: the decoder, the encoder and the text offsets all walk that list, in order,
// every field taking the bytes of its type (int16 2, Real6 6, LStr[N] N + 1, arrays of twelve
// months twelve of them). Little-endian, no gaps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "values/lstr.h"
#include "values/real6.h"

namespace kelv::data {

constexpr int kMonths = 12;
constexpr int kCodes = 49;
// The user ID field and the history file names hold three digits: users 1 to 999.
constexpr int kHighestUser = 999;

template <class T>
using Monthly = std::array<T, kMonths>;  // January first

// One field of a layout: its name and the member it is read into and written from.
template <class Record, class T>
struct LayoutField {
  using Type = T;
  std::string_view name;
  T Record::*member;
};

template <class Record, class T>
constexpr LayoutField<Record, T> field(std::string_view name, T Record::*member) {
  return {name, member};
}

// kelvpw.dat, record 1 (record 0 is never read or written).
struct PasswordRecord {
  static constexpr std::size_t kSize = 24;
  values::LStr<9> system_password;
  std::int16_t login_id = 0;  // 0 stands for the person in charge
  values::LStr<9> login_password;
  values::LStr<1> require_passwords;  // "Y" or "y": passwords are required
};

//   0 LStr[9] system_password | 10 int16 login_id | 12 LStr[9] login_password
//   22 LStr[1] require_passwords
inline constexpr auto kPasswordLayout =
    std::tuple{field("system_password", &PasswordRecord::system_password),
               field("login_id", &PasswordRecord::login_id),
               field("login_password", &PasswordRecord::login_password),
               field("require_passwords", &PasswordRecord::require_passwords)};

// One code's monthly totals in a master record. Which amount array a code has on file
// (none, real miles for codes 1 and 2, whole otherwise) is fixed by the layout; the unused
// array stays zero and is not stored.
struct CodeTotals {
  Monthly<std::int16_t> minutes{};  // holes for golf (code 13)
  Monthly<values::Real6> real_amount{};
  Monthly<std::int16_t> whole_amount{};
};

enum class StoredAmount { none, real, whole };

// Which amount array the master record keeps for each code, in code order: this is the layout,
// and the only statement of which amount a code totals.
// clang-format off
constexpr std::array<StoredAmount, kCodes> kStoredAmounts = {
    StoredAmount::real,   // 1
    StoredAmount::real,   // 2
    StoredAmount::whole,  // 3
    StoredAmount::none,   // 4
    StoredAmount::none,   // 5
    StoredAmount::whole,  // 6
    StoredAmount::none,   // 7
    StoredAmount::none,   // 8
    StoredAmount::none,   // 9
    StoredAmount::none,   // 10
    StoredAmount::none,   // 11
    StoredAmount::none,   // 12
    StoredAmount::none,   // 13
    StoredAmount::whole,  // 14
    StoredAmount::whole,  // 15
    StoredAmount::whole,  // 16
    StoredAmount::whole,  // 17
    StoredAmount::whole,  // 18
    StoredAmount::none,   // 19
    StoredAmount::none,   // 20
    StoredAmount::whole,  // 21
    StoredAmount::whole,  // 22
    StoredAmount::none,   // 23
    StoredAmount::none,   // 24
    StoredAmount::none,   // 25
    StoredAmount::none,   // 26
    StoredAmount::none,   // 27
    StoredAmount::none,   // 28
    StoredAmount::none,   // 29
    StoredAmount::none,   // 30
    StoredAmount::none,   // 31
    StoredAmount::none,   // 32
    StoredAmount::none,   // 33
    StoredAmount::none,   // 34
    StoredAmount::whole,  // 35
    StoredAmount::none,   // 36
    StoredAmount::none,   // 37
    StoredAmount::whole,  // 38
    StoredAmount::whole,  // 39
    StoredAmount::none,   // 40
    StoredAmount::none,   // 41
    StoredAmount::none,   // 42
    StoredAmount::none,   // 43
    StoredAmount::none,   // 44
    StoredAmount::whole,  // 45
    StoredAmount::none,   // 46
    StoredAmount::none,   // 47
    StoredAmount::whole,  // 48
    StoredAmount::none,   // 49
};
// clang-format on

// None for a code outside 1..49.
constexpr StoredAmount stored_amount(int code) {
  return code >= 1 && code <= kCodes ? kStoredAmounts[static_cast<std::size_t>(code - 1)]
                                     : StoredAmount::none;
}

// All codes' totals: for codes 1..49 in order, int16[12] minutes, then the amount array if the
// code stores one (Real6[12] or int16[12]).
using ExerciseTotals = std::array<CodeTotals, kCodes>;

// kelvmast.dat and kelvmast.sum: user u at record u - 1.
struct MasterRecord {
  static constexpr std::size_t kSize = 2039;
  std::int16_t user_id = 0;
  values::LStr<9> personal_password;
  values::LStr<20> name;
  values::LStr<25> address;
  values::LStr<25> city_state;
  values::LStr<25> zip;
  values::LStr<1> sex;
  std::int16_t weight = 0;
  std::int16_t age = 0;
  Monthly<std::int16_t> fitness_level{};
  Monthly<values::Real6> points{};
  Monthly<values::Real6> calories{};
  Monthly<std::int16_t> prev_fitness_level{};
  Monthly<values::Real6> prev_points{};
  ExerciseTotals exercise_totals{};  // code c at index c - 1
  std::int16_t test_fit_level = 0;

  CodeTotals& totals(int code) { return exercise_totals[code - 1]; }
  const CodeTotals& totals(int code) const { return exercise_totals[code - 1]; }
};

//   0 int16 user_id | 2 LStr[9] personal_password | 12 LStr[20] name | 33 LStr[25] address
//   59 LStr[25] city_state | 85 LStr[25] zip | 111 LStr[1] sex | 113 int16 weight | 115 int16 age
//   117 int16[12] fitness_level | 141 Real6[12] points | 213 Real6[12] calories
//   285 int16[12] prev_fitness_level | 309 Real6[12] prev_points
//   381 exercise_totals (65 arrays, 1656 bytes) | 2037 int16 test_fit_level
// The personal fields: what a user's record says of the person, as the maintenance screen
// edits them, the exports write them and `import users` reads them, in the layout's order. The
// personal password before them is not one: it is never exported.
inline constexpr auto kPersonalLayout = std::tuple{field("name", &MasterRecord::name),
                                                   field("address", &MasterRecord::address),
                                                   field("city_state", &MasterRecord::city_state),
                                                   field("zip", &MasterRecord::zip),
                                                   field("sex", &MasterRecord::sex),
                                                   field("weight", &MasterRecord::weight),
                                                   field("age", &MasterRecord::age)};

inline constexpr auto kMasterLayout = std::tuple_cat(
    std::tuple{field("user_id", &MasterRecord::user_id),
               field("personal_password", &MasterRecord::personal_password)},
    kPersonalLayout,
    std::tuple{field("fitness_level", &MasterRecord::fitness_level),
               field("points", &MasterRecord::points), field("calories", &MasterRecord::calories),
               field("prev_fitness_level", &MasterRecord::prev_fitness_level),
               field("prev_points", &MasterRecord::prev_points),
               field("exercise_totals", &MasterRecord::exercise_totals),
               field("test_fit_level", &MasterRecord::test_fit_level)});

// `f(field)` for each field of `layout`, in order.
template <class Layout, class F>
constexpr void for_each_field(const Layout& layout, F&& f) {
  std::apply([&](const auto&... each) { (f(each), ...); }, layout);
}

// hist###.dat: record 0 is the header, entries follow in date order.
struct HistoryRecord {
  static constexpr std::size_t kSize = 41;
  std::uint16_t reserved = 0;  // 1 in the header
  values::LStr<6> date;        // YYMMDD; empty in the header
  std::int16_t code = 0;
  values::Real6 time;  // minutes; holes for golf
  values::Real6 amount;
  values::Real6 elevation;
  values::Real6 points;
  values::Real6 calories;
};

//   0 uint16 reserved | 2 LStr[6] date (YYMMDD) | 9 int16 code | 11 Real6 time
//   17 Real6 amount | 23 Real6 elevation | 29 Real6 points | 35 Real6 calories
inline constexpr auto kHistoryLayout = std::tuple{
    field("reserved", &HistoryRecord::reserved), field("date", &HistoryRecord::date),
    field("code", &HistoryRecord::code),         field("time", &HistoryRecord::time),
    field("amount", &HistoryRecord::amount),     field("elevation", &HistoryRecord::elevation),
    field("points", &HistoryRecord::points),     field("calories", &HistoryRecord::calories)};

// ---- what the field lists give ----------------------------------------------------------------

template <class T>
struct IsText : std::false_type {};
template <std::size_t N>
struct IsText<values::LStr<N>> : std::true_type {};

// The bytes a field of type T takes on file.
template <class T>
constexpr std::size_t stored_width() {
  if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t>) {
    return 2;
  } else if constexpr (std::is_same_v<T, values::Real6>) {
    return values::Real6::kBytes;
  } else if constexpr (IsText<T>::value) {
    return T::kBytes;
  } else if constexpr (std::is_same_v<T, ExerciseTotals>) {
    std::size_t n = 0;
    for (int code = 1; code <= kCodes; ++code) {
      n += stored_width<Monthly<std::int16_t>>();
      if (stored_amount(code) == StoredAmount::real) n += stored_width<Monthly<values::Real6>>();
      if (stored_amount(code) == StoredAmount::whole) n += stored_width<Monthly<std::int16_t>>();
    }
    return n;
  } else {
    static_assert(std::is_same_v<T, Monthly<typename T::value_type>>, "a type with no layout");
    return kMonths * stored_width<typename T::value_type>();
  }
}

template <class Layout>
constexpr std::size_t layout_size(const Layout& layout) {
  return std::apply(
      [](const auto&... f) {
        return (stored_width<typename std::remove_cvref_t<decltype(f)>::Type>() + ...);
      },
      layout);
}

// Where the field `name` starts; past the record when there is none.
template <class Layout>
constexpr std::size_t offset_of(const Layout& layout, std::string_view name) {
  std::size_t at = 0;
  std::size_t found = layout_size(layout);
  std::apply(
      [&](const auto&... f) {
        ((found = f.name == name && found == layout_size(layout) ? at : found,
          at += stored_width<typename std::remove_cvref_t<decltype(f)>::Type>()),
         ...);
      },
      layout);
  return found;
}

// Where a history record keeps its date (the length byte, then the characters) and its code,
// for the readers of raw records.
inline constexpr std::size_t kHistoryDateAt = offset_of(kHistoryLayout, "date");
inline constexpr std::size_t kHistoryCodeAt = offset_of(kHistoryLayout, "code");

// The date of a raw history record, as LStr<6> reads it.
inline std::string_view stored_history_date(const std::uint8_t* record) {
  using Date = decltype(HistoryRecord::date);
  return {reinterpret_cast<const char*>(record + kHistoryDateAt + 1),
          std::min<std::size_t>(record[kHistoryDateAt], Date::kCapacity)};
}

static_assert(layout_size(kPasswordLayout) == PasswordRecord::kSize);
static_assert(layout_size(kMasterLayout) == MasterRecord::kSize);
static_assert(layout_size(kHistoryLayout) == HistoryRecord::kSize);

// Byte codecs: decode reads kSize bytes, encode writes kSize bytes.
PasswordRecord decode_password(const std::uint8_t* bytes);
void encode(const PasswordRecord& r, std::uint8_t* bytes);
MasterRecord decode_master(const std::uint8_t* bytes);
void encode(const MasterRecord& r, std::uint8_t* bytes);
HistoryRecord decode_history(const std::uint8_t* bytes);
void encode(const HistoryRecord& r, std::uint8_t* bytes);
// encode(decode_history(stored)) without the detour through doubles: the bytes a record
// read and written back gets (those no reader looks at cleared), for moving many records.
void reencode_history(const std::uint8_t* stored, std::uint8_t* bytes);

// The two blank forms of a master record.
MasterRecord new_master_record(int user_id);      // before its fields are typed: texts empty
MasterRecord deleted_master_record(int user_id);  // a deleted user: texts " "
bool is_deleted_form(const MasterRecord& r);

HistoryRecord history_header();
// Reserved 1, an empty date, code 0 and zero reals, whatever the bytes no reader looks at hold.
bool is_history_header(const HistoryRecord& r);

// Where each record keeps its texts, for checks on raw bytes: decode reads a length byte above
// the capacity as the capacity, so only the bytes show it.
struct TextField {
  std::string_view name;
  std::size_t offset = 0;
  std::size_t capacity = 0;
};

template <class Layout>
constexpr auto texts_of(const Layout& layout) {
  constexpr std::size_t count = std::apply(
      [](const auto&... f) {
        return (std::size_t{IsText<typename std::remove_cvref_t<decltype(f)>::Type>::value} + ...);
      },
      Layout{});
  std::array<TextField, count> texts{};
  std::size_t at = 0;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& g) {
          using T = typename std::remove_cvref_t<decltype(g)>::Type;
          if constexpr (IsText<T>::value) texts[i++] = {g.name, at, T::kCapacity};
          at += stored_width<T>();
        };
        (one(f), ...);
      },
      layout);
  return texts;
}

inline constexpr auto kPasswordTexts = texts_of(kPasswordLayout);
inline constexpr auto kMasterTexts = texts_of(kMasterLayout);
inline constexpr auto kHistoryTexts = texts_of(kHistoryLayout);

}  // namespace kelv::data
