/*
 * Finds which rows of an input are already in a user's history, and words the results. Rows and
 * records are both reduced to a byte key of the fields that make them equal, and match_logged
 * walks the history backwards, letting each entry answer for one waiting row. The other functions
 * turn rows into messages and CSV lines from the values as stored, so what a person reads agrees
 * with what was compared.
 */
#include "tools/logged_rows.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "formats/text_out.h"
#include "scoring/catalogue.h"
#include "tools/history_walk.h"
#include "tools/kelvtool.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

using data::HistoryRecord;

// What two equal entries share, from a record's bytes: the date's characters (none past its
// length), the code and the three measurements, a zero real as zero bytes.
using Key = std::array<std::uint8_t, 1 + 6 + 2 + 3 * values::Real6::kBytes>;

// The record is encoded afresh first, so that equal values give equal bytes. With a date of 6
// characters, k[0] is 6, k[1] to k[6] hold the date, k[7] and k[8] the code, and the measurements
// follow. Points and calories play no part in equality.
Key key_of(const std::uint8_t* record) {
  std::uint8_t clean[HistoryRecord::kSize];
  data::reencode_history(record, clean);
  // Zeroed, so that the places after a short date are the same in each key.
  Key k{};
  // The cap keeps a length byte above 6 from copying past the date's six places.
  const std::size_t length = std::min<std::size_t>(clean[2], 6);
  k[0] = static_cast<std::uint8_t>(length);
  std::copy_n(clean + 3, length, k.begin() + 1);
  std::copy_n(clean + 9, 2 + 3 * values::Real6::kBytes, k.begin() + 7);
  return k;
}

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(k.data()), k.size()));
  }
};

}  // namespace

// The key holds no user, so the history and the rows must belong to the same one.
std::vector<long> match_logged(data::RecordFile& history, const std::vector<EntryBytes>& rows) {
  std::vector<long> matched(rows.size(), 0);
  if (rows.empty()) return matched;
  // The rows of each key, the last first: the order in which they take the entries found.
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> waiting;
  // Counts down without an unsigned index passing zero. If rows 0 and 2 of three are equal, their
  // list becomes {2, 0}.
  for (std::size_t i = rows.size(); i-- > 0;) waiting[key_of(rows[i].data())].push_back(i);
  for_each_entry_back(history, 4096, [&](long k, const std::uint8_t* bytes) {
    const auto it = waiting.find(key_of(bytes));
    if (it == waiting.end()) return true;
    std::vector<std::size_t>& left = it->second;
    // With that list and equal entries at records 40 and 25, the walk meets 40 first and gives it
    // to row 2, then 25 to row 0.
    matched[left.front()] = k;
    left.erase(left.begin());
    // Dropping a used-up key makes further equal entries count for nothing and lets the walk stop
    // once no row waits. The reference left is dead after this erase.
    if (left.empty()) waiting.erase(it);
    return !waiting.empty();
  });
  return matched;
}

std::string row_text(int user, const HistoryRecord& e) {
  std::string text = "user " + std::to_string(user) + ", " +
                     formats::stored_date_text(e.date.view()) + ", code " + std::to_string(e.code);
  // The catalogue is asked only for codes in its range; any other code is shown as a bare number.
  if (e.code >= scoring::kFirstCode && e.code <= scoring::kLastCode) {
    text += " (" + std::string(scoring::catalogue(e.code).name) + ")";
  }
  return text + ", time " + values::stored_real_text(e.time) + ", amount " +
         values::stored_real_text(e.amount) + ", elevation " +
         values::stored_real_text(e.elevation);
}

std::string entry_csv_header() {
  return formats::csv_line(
      {"line", "user_id", "date", "code", "time", "amount", "elevation", "points", "calories"});
}

// The fields must keep the order of entry_csv_header.
std::string entry_csv_line(long line, int user, const HistoryRecord& e) {
  return formats::csv_line(
      {std::to_string(line), std::to_string(user), formats::stored_date_text(e.date.view()),
       std::to_string(e.code), values::stored_real_text(e.time), values::stored_real_text(e.amount),
       values::stored_real_text(e.elevation), values::stored_real_text(e.points),
       values::stored_real_text(e.calories)});
}

int refuse_logged(std::string_view command, std::string_view name, std::vector<EntryRow> rows,
                  std::ostream& err) {
  // The rows are a copy, so the caller's order is untouched; rows with the same line number keep
  // their order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const EntryRow& a, const EntryRow& b) { return a.line < b.line; });
  for (const EntryRow& r : rows) {
    err << "kelvtool " << command << ": " << name << ": line " << r.line << ": "
        << row_text(r.user, r.entry) << " is logged already\n";
  }
  err << "kelvtool " << command << ": " << rows.size()
      << (rows.size() == 1 ? " row is" : " rows are")
      << " logged already, nothing written (--skip-logged leaves them out, --again logs them "
         "anyway)\n";
  return kExitData;
}

std::string other_year_note(const HistoryRecord& entry, int today_year) {
  const std::optional<values::Date> d = values::parse_yymmdd(entry.date.view());
  // With today_year 2024, entries of 2024 and 2023 need no note, while 2022 and 2025 do. A date
  // that does not parse gets none either.
  if (!d || d->year == today_year || d->year == today_year - 1) return {};
  return formats::stored_date_text(entry.date.view()) +
         " is of neither this year nor last year: it adds to " +
         std::string(values::month_name(d->month).name) + " of the current year's totals";
}

int clock_year() {
  return values::today().date.year;
}

}  // namespace kelv::tools
