#include "tools/club_data.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "award/award_sports.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "formats/text_out.h"
#include "scoring/catalogue.h"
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
  if (!text) return values::today().date;
  values::IsoFault fault{};
  if (const std::optional<values::Date> date = values::parse_iso(*text, fault)) return date;
  usage_error(spec, io, "--date takes a calendar date YYYY-MM-DD between 1978 and 2077");
  return std::nullopt;
}

void append_iso_date(std::string& out, const values::Date& date) {
  char text[10];
  out.append(text, values::put_iso(text, date));
}

std::string iso_date(const values::Date& date) {
  return values::to_iso(date);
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

void append_real(std::string& out, double v, int decimals) {
  constexpr int kMost = 6;
  char text[values::real_room(0, kMost)];
  out.append(text, values::put_real(text, v, 0, std::min(decimals, kMost)));
}

void append_time(std::string& out, int code, double time) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return append_real(out, time, 1);
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  append_real(out, time, scoring::counts_holes(code) ? 0 : 1);
  out += ' ';
  out += c.time_unit;
}

void append_amount(std::string& out, int code, double amount) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return;
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  if (c.amount_field == scoring::Field::none) return;
  // Yards are whole.
  append_real(out, amount,
              scoring::distance_in_yards(code) ? 0 : scoring::field_spec(c.amount_field).decimals);
  if (!c.award_unit.empty()) {
    out += ' ';
    out += c.award_unit;
  }
}

std::string time_text(int code, double time) {
  std::string out;
  append_time(out, code, time);
  return out;
}

std::string amount_text(int code, double amount) {
  std::string out;
  append_amount(out, code, amount);
  return out;
}

std::string points_text(double points) {
  std::string out;
  append_real(out, points, 1);
  return out;
}

std::string award_time_text(int sport, double time_sum) {
  const award::AwardSport& a = award::award_sport(sport);
  if (a.requirement.time_over == award::kAny) return {};
  std::string out;
  append_real(out, time_sum, 1);
  return out + (scoring::counts_holes(a.codes[0]) ? " holes" : " mins");
}

std::string award_amount_text(int sport, double amount_sum) {
  const award::AwardSport& a = award::award_sport(sport);
  if (a.requirement.amount_over == award::kAny) return {};
  std::string out;
  append_real(out, amount_sum, 1);
  if (a.codes[0] >= scoring::kFirstCode && a.codes[0] <= scoring::kLastCode) {
    const std::string_view unit = scoring::catalogue(a.codes[0]).award_unit;
    if (!unit.empty()) out += " " + std::string(unit);
  }
  return out;
}

std::string ranked_unit(int code) {
  return std::string(scoring::ranked_unit(scoring::catalogue(code)));
}

}  // namespace kelv::tools
