#include "tools/club_data.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "formats/text_out.h"
#include "scoring/catalogue.h"
#include "scoring/ranked_total.h"
#include "values/number_format.h"
#include "values/fatal.h"

namespace kelv::tools {

std::optional<std::vector<Member>> read_members(const std::string& dir,
                                                std::optional<int> only_user, std::string& error) {
  const data::ReadLock lock(dir);
  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(master_path, data::MasterRecord::kSize,
                                           data::Access::read_only, &open_error);
  if (!master) {
    error = "cannot open " + master_path + ": " + values::error_text(open_error);
    return std::nullopt;
  }
  const int users = static_cast<int>(std::min<long>(master->count(), data::kHighestUser));
  if (only_user && *only_user > users) {
    error = master_path + " has no user " + std::to_string(*only_user);
    return std::nullopt;
  }
  std::vector<Member> members;
  std::vector<std::uint8_t> bytes;
  for (int u = only_user.value_or(1); u <= only_user.value_or(users); ++u) {
    Member m;
    m.user = u;
    m.record = data::read_master(*master, u);
    if (data::is_deleted_form(m.record)) {
      if (only_user) {
        error = "user " + std::to_string(u) + " in " + master_path + " was deleted";
        return std::nullopt;
      }
      continue;
    }
    if (auto history = data::RecordFile::try_open(data::path_in(dir, data::history_file_name(u)),
                                                  data::HistoryRecord::kSize,
                                                  data::Access::read_only)) {
      const long n = history->count();
      if (n > 1) {
        bytes.resize(static_cast<std::size_t>(n - 1) * data::HistoryRecord::kSize);
        history->read_run(1, bytes.data(), n - 1);
        m.entries.reserve(static_cast<std::size_t>(n - 1));
        for (long k = 0; k < n - 1; ++k) {
          m.entries.push_back(
              data::decode_history(bytes.data() + k * static_cast<long>(data::HistoryRecord::kSize)));
        }
      }
    }
    members.push_back(std::move(m));
  }
  return members;
}

std::optional<values::Date> date_option(const ParsedArgs& parsed, const ArgSpec& spec,
                                        ToolIo& io) {
  const auto text = parsed.option("--date");
  if (!text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return values::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    int v = -1;
    const char* first = text->data() + at;
    const auto [end, ec] = std::from_chars(first, first + n, v);
    return ec == std::errc{} && end == first + n ? v : -1;
  };
  if (text->size() == 10 && (*text)[4] == '-' && (*text)[7] == '-') {
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // The stored dates' two digits reach 1978 .. 2077.
    if (year >= 1978 && year <= 2077 && month >= 1 && month <= 12 && day >= 1) {
      const values::Date date{year, month, day};
      const auto check = values::parse_yymmdd(values::to_yymmdd(date));
      if (check && *check == date) return date;
    }
  }
  usage_error(spec, io, "--date takes a calendar date YYYY-MM-DD between 1978 and 2077");
  return std::nullopt;
}

std::string iso_date(const values::Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string member_label(const Member& member, bool ids) {
  const std::string name = formats::stored_text(member.record.name.view());
  if (ids || name.find_first_not_of(' ') == std::string::npos) {
    return "Member " + data::user_id_text(member.user);
  }
  return name;
}

std::string exercise_name(int code) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return "code " + std::to_string(code);
  return std::string(scoring::catalogue(code).list_name);
}

std::string time_text(int code, double time) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return values::format_real(time, 0, 1);
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  return values::format_real(time, 0, c.points_rule == scoring::PointsRule::golf ? 0 : 1) + " " +
         std::string(c.time_unit);
}

std::string amount_text(int code, double amount) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return {};
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  if (c.amount_field == scoring::Field::none) return {};
  // Yards are whole.
  const int decimals = c.award_unit == "yards" ? 0 : scoring::field_spec(c.amount_field).decimals;
  std::string text = values::format_real(amount, 0, decimals);
  if (!c.award_unit.empty()) text += " " + std::string(c.award_unit);
  return text;
}

std::string points_text(double points) {
  return values::format_real(points, 0, 1);
}

std::string ranked_unit(int code) {
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  if (scoring::ranked_total(code) != scoring::RankedTotal::minutes) return std::string(c.summary_unit);
  return c.points_rule == scoring::PointsRule::golf ? "holes" : "minutes";
}

}  // namespace kelv::tools
