// The record types of the data files. Each codec (records.cpp) opens with its byte layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/lstr.h"
#include "data/real6.h"

namespace kelv::data {

constexpr int kMonths = 12;
constexpr int kCodes = 49;

template <class T>
using Monthly = std::array<T, kMonths>;  // January first

// kelvpw.dat, record 1 (record 0 is never read or written).
struct PasswordRecord {
  static constexpr std::size_t kSize = 24;
  LStr<9> system_password;
  std::int16_t login_id = 0;  // 0 stands for the person in charge
  LStr<9> login_password;
  LStr<1> require_passwords;  // "Y" or "y": passwords are required
};

// One code's monthly totals in a master record. Which amount array a code has on file
// (none, real miles for codes 1 and 2, whole otherwise) is fixed by the layout; the unused
// array stays zero and is not stored.
struct CodeTotals {
  Monthly<std::int16_t> minutes{};  // holes for golf (code 13)
  Monthly<Real6> real_amount{};
  Monthly<std::int16_t> whole_amount{};
};

enum class StoredAmount { none, real, whole };

// How the master record layout stores the amount of a code 1..49.
StoredAmount stored_amount(int code);

// kelvmast.dat and kelvmast.sum: user u at record u - 1.
struct MasterRecord {
  static constexpr std::size_t kSize = 2039;
  std::int16_t user_id = 0;
  LStr<9> personal_password;
  LStr<20> name;
  LStr<25> address;
  LStr<25> city_state;
  LStr<25> zip;
  LStr<1> sex;
  std::int16_t weight = 0;
  std::int16_t age = 0;
  Monthly<std::int16_t> fitness_level{};
  Monthly<Real6> points{};
  Monthly<Real6> calories{};
  Monthly<std::int16_t> prev_fitness_level{};
  Monthly<Real6> prev_points{};
  std::array<CodeTotals, kCodes> exercise_totals{};  // code c at index c - 1
  std::int16_t test_fit_level = 0;

  CodeTotals& totals(int code) { return exercise_totals[code - 1]; }
  const CodeTotals& totals(int code) const { return exercise_totals[code - 1]; }
};

// hist###.dat: record 0 is the header, entries follow in date order.
struct HistoryRecord {
  static constexpr std::size_t kSize = 41;
  std::uint16_t reserved = 0;  // 1 in the header
  LStr<6> date;                // YYMMDD; empty in the header
  std::int16_t code = 0;
  Real6 time;  // minutes; holes for golf
  Real6 amount;
  Real6 elevation;
  Real6 points;
  Real6 calories;
};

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
  std::size_t offset;
  std::size_t capacity;
};
inline constexpr TextField kPasswordTexts[] = {
    {"system_password", 0, 9}, {"login_password", 12, 9}, {"require_passwords", 22, 1}};
inline constexpr TextField kMasterTexts[] = {
    {"personal_password", 2, 9}, {"name", 12, 20}, {"address", 33, 25},
    {"city_state", 59, 25},      {"zip", 85, 25},  {"sex", 111, 1}};
inline constexpr TextField kHistoryTexts[] = {{"date", 2, 6}};

}  // namespace kelv::data
