// What stats and site read of a folder: the members' master records and entries, read under
// the shared lock and held in memory, and the day they are shown as of.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "tools/args.h"
#include "values/date.h"

namespace kelv::tools {

struct Member {
  int user = 0;
  data::MasterRecord record;
  std::vector<data::HistoryRecord> entries;  // file order, the header left out
};

// Every user that is not in the deleted form (only `only_user` when given), with the entries of
// the history file; a user without one has none. Nothing, after "kelvtool CMD: reason" on
// io.err, when the folder or its master file cannot be opened or `only_user` is not there.
std::optional<std::vector<Member>> read_members(std::string_view command, const std::string& dir,
                                                std::optional<int> only_user, ToolIo& io);

// --date YYYY-MM-DD, or today by the clock. Nothing after a usage error on io.err.
std::optional<values::Date> date_option(const ParsedArgs& parsed, const ArgSpec& arg_spec,
                                        ToolIo& io);

std::string iso_date(const values::Date& date);  // "2026-03-11"

// A member as the pages name them: the stored name as UTF-8 (not escaped), or "Member 007" when
// `ids` is set or the name is empty.
std::string member_label(const Member& member, bool ids);

// How the pages and the terminal write an entry's values: the code list's name, minutes (holes
// for golf) with one decimal, the amount with the decimals of its field and its unit (empty for
// a code without one), points and calories with one decimal.
std::string exercise_name(int code);
std::string time_text(int code, double time);
std::string amount_text(int code, double amount);
std::string points_text(double points);
// The same appended to `out`, for pages of many entries.
void append_time(std::string& out, int code, double time);
void append_amount(std::string& out, int code, double amount);
void append_real(std::string& out, double v, int decimals);
void append_iso_date(std::string& out, const values::Date& date);
// What an award sport's requirement asks of its sums, as the pages and the terminal show them:
// empty where the requirement does not test that sum; the amount with its unit ("22.0 miles").
std::string award_time_text(int sport, double time_sum);
std::string award_amount_text(int sport, double amount_sum);

// The unit of a code's ranked total: "miles", "yards", "holes", "arrows", ..., "minutes".
std::string ranked_unit(int code);

}  // namespace kelv::tools
