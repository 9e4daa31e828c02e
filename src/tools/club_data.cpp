/*
 * Loads members and their entries into memory and turns stored numbers, dates and names into the
 * text that is shown. read_members holds the folder's lock only while it reads, so what it returns
 * has to stand on its own, with no open file behind it. The append functions add to the end of the
 * caller's string, and the time, amount and points texts are thin wrappers that start from an
 * empty one. Entry codes come from files, so the entry formatters test the range before they look
 * in the catalogue.
 */
#include "tools/club_data.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "award/award_sports.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "formats/text_out.h"
#include "scoring/catalogue.h"
#include "tools/command_folder.h"
#include "tools/history_walk.h"
#include "values/number_format.h"
#include "values/fatal.h"

namespace kelv::tools {

std::optional<std::vector<Member>> read_members(std::string_view command, const std::string& dir,
                                                std::optional<int> only_user, ToolIo& io) {
  CommandFolder folder;
  if (!folder.open(command, dir, Hold::read, data::Access::read_only, io)) return std::nullopt;
  const auto refuse = [&](const std::string& message) {
    io.err << "kelvtool " << command << ": " << message << '\n';
    return std::nullopt;
  };
  data::RecordFile& master = *folder.master;
  const int users = static_cast<int>(std::min<long>(master.count(), data::kHighestUser));
  if (only_user && *only_user > users) {
    return refuse(folder.master_path + " has no user " + std::to_string(*only_user));
  }
  std::vector<Member> members;
  // With only_user 7 both bounds are 7; without it the loop runs from 1 to users. A deleted record
  // is an error for a user asked for by number and is skipped in the full run.
  for (int u = only_user.value_or(1); u <= only_user.value_or(users); ++u) {
    Member m;
    m.user = u;
    m.record = data::read_master(master, u);
    if (data::is_deleted_form(m.record)) {
      if (only_user) {
        return refuse("user " + std::to_string(u) + " in " + folder.master_path + " was deleted");
      }
      continue;
    }
    if (auto history = open_history(dir, u)) {
      // The header is not an entry, hence the minus one. An empty file would give -1, which as
      // size_t is a huge number that reserve answers with an exception, so it is raised to 0.
      m.entries.reserve(static_cast<std::size_t>(std::max(0L, history->count() - 1)));
      for_each_entry(*history, [&](long, const std::uint8_t* bytes) {
        m.entries.push_back(data::decode_history(bytes));
      });
    }
    members.push_back(std::move(m));
  }
  return members;
}

std::optional<values::Date> date_option(const ParsedArgs& parsed, const ArgSpec& arg_spec,
                                        ToolIo& io) {
  const auto text = parsed.option("--date");
  if (!text) return values::today().date;
  values::IsoFault fault{};
  if (const std::optional<values::Date> date = values::parse_iso(*text, fault)) return date;
  usage_error(arg_spec, io, "--date takes a calendar date YYYY-MM-DD between 1978 and 2077");
  return std::nullopt;
}

void append_iso_date(std::string& out, const values::Date& date) {
  // Exactly the length of "2026-03-11", with no room for a closing NUL, so the append must take
  // its extent from put_iso.
  char text[10];
  out.append(text, values::put_iso(text, date));
}

std::string iso_date(const values::Date& date) {
  return values::to_iso(date);
}

std::string member_label(const Member& member, bool ids) {
  const std::string name = formats::stored_text(member.record.name.view());
  // A name of spaces alone counts as empty, since it would show as a blank label.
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
  // The room is reckoned for kMost decimals and the min below holds the request to the same limit;
  // the two must change together, or the digits could overrun the buffer.
  char text[values::real_room(0, kMost)];
  out.append(text, values::put_real(text, v, 0, std::min(decimals, kMost)));
}

void append_time(std::string& out, int code, double time) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return append_real(out, time, 1);
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  // Holes print whole, as 9, and other times with one decimal, as 30.0.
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
  // The sport's first code decides the unit for the whole sum, whichever of its codes the entries
  // had.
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
