/*
 * Prints the award report of one user as lines of text sent through the ui calls. print_award_user
 * reads the whole history first, lists the counted entries page by page, then judges them all
 * together and closes with a totals block and either the award page or the shortfall page. A
 * UserPage carries the counters, the person and the date texts from page to page. Form feeds are
 * explicit: an entry header expects the sheet before it to be ended already, and the closing page
 * ends itself.
 */
#include "reports/award_printout.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "reports/award_texts.h"
#include "scoring/catalogue.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

// A new entry page starts when a page already holds more lines than this.
constexpr int kPageLimit = 56;
// The three lines of print_header_top, the column headings and the rule; change it together with
// them. With the limit of 56 a page takes 52 entries: the count runs from 5 to 57, and the next
// record starts a new page. The end block's three lines still fit then, making 60 of a sheet's 66.
constexpr int kHeaderLines = 5;

// Always 17 characters: blank for a code outside the catalogue.
std::string exercise_name(int code) {
  return ui::fitted(code < scoring::kFirstCode || code > scoring::kLastCode
                        ? std::string_view{}
                        : scoring::catalogue(code).award_name,
                    17);
}

// Asked before a catalogue lookup, since a code may lie outside the catalogue; the unit texts then
// fall back to fixed ones.
bool known(int code) {
  return code >= scoring::kFirstCode && code <= scoring::kLastCode;
}

// Units are printed in five columns.
std::string unit(std::string_view text) {
  return ui::padded(text, 5);
}

std::string first_unit(int code) {
  return unit(known(code) ? scoring::catalogue(code).time_unit : "mins");
}

std::string second_unit(int code) {
  return unit(known(code) ? scoring::catalogue(code).award_unit : "");
}

// A positive value with its decimals, else blanks.
std::string positive(double v, int width, int decimals) {
  return v > 0 ? values::format_real(v, width, decimals)
               : std::string(static_cast<std::size_t>(width), ' ');
}

const std::string kStars(80, '*');
const std::string kEquals(80, '=');
// Edge and middle are both 39 characters wide after 20 blanks: 1 + 10 + 17 + 10 + 1 for the
// middle. A message of another length needs new edges.
const std::string kBoxEdge = std::string(20, ' ') + std::string(39, '*');
const std::string kBoxMiddle = std::string(20, ' ') + "*" + std::string(10, ' ') +
                               "No Available Data" + std::string(10, ' ') + "*";

// The person is held by reference, so the record must outlive this; print_award_user declares the
// record first.
struct UserPage {
  ui::PageState page;
  const data::MasterRecord& person;
  std::string start_text;
  std::string end_text;
};

void print_dates_line(const UserPage& u, std::string_view before) {
  ui::print_line(std::string(before) + " START DATE: " + u.start_text +
                 "     END DATE: " + u.end_text);
}

// The first three lines of every page of a user.
void print_header_top(UserPage& u) {
  ui::print_header_first_line(u.page);
  ui::print_title_line(29, "PRESIDENTIAL SPORTS AWARDS");
  print_dates_line(u, ui::padded(u.person.name.view(), 20));
}

void print_entry_header(UserPage& u) {
  print_header_top(u);
  ui::print_line("DATE   CD EXERCISE            FIELD1        FIELD2      COMMENTS");
  ui::print_header_rule();
  // Set, not added to: the header opens a fresh sheet, so the count of the last one is dropped.
  u.page.line_count = kHeaderLines;
}

// Takes three lines in both cases, which are not added to the line count. The evaluation must be
// that of the whole history, not of a single entry.
void print_end_block(const award::AwardSport& sport, const award::Evaluation& e) {
  if (!e.any_counted()) {
    ui::print_line(kBoxEdge);
    ui::print_line(kBoxMiddle);
    ui::print_line(kBoxEdge);
    return;
  }
  ui::print_line(kEquals);
  ui::print_line(award_totals_line(sport, e));
  ui::print_line(kEquals);
}

void print_empty_lines(int n) {
  for (int i = 0; i < n; ++i) ui::print_line();
}

// The first form feed ends the last entry page, which print_award_user leaves open. 57 lines
// follow before the closing form feed, so added text must keep the page within a sheet's 66.
void print_award_page(UserPage& u, const award::AwardSport& sport) {
  const data::MasterRecord& p = u.person;
  const std::string underline(27, '-');
  ui::print_form_feed_line();
  ui::print_header_first_line(u.page);
  ui::print_title_line(29, "PRESIDENTIAL SPORTS AWARDS");
  // No name on this page's dates line.
  ui::print_line(std::string(20, ' ') + "START DATE: " + u.start_text +
                 "     END DATE: " + u.end_text);

  print_empty_lines(2);
  ui::print_line("CONGRATULATIONS!!!  You have fulfilled all of the requirements for the");
  ui::print_line("Presidential Sports Award in " + std::string(sport.name));

  print_empty_lines(2);
  ui::print_line("   name: " + ui::padded(p.name.view(), 20) +
                 "    age: " + values::format_int(p.age, 3) + "    sex: " + p.sex.str());
  // Underlines the values above: 20 columns of name, 3 of age and 1 of sex, each after a label of
  // nine characters.
  ui::print_line("         --------------------         ---         -");
  ui::print_line();
  ui::print_line("address: " + p.address.str());
  ui::print_line("         " + underline);
  ui::print_line();
  ui::print_line("         " + p.city_state.str());
  ui::print_line("         " + underline);
  ui::print_line();
  ui::print_line("         " + p.zip.str());
  ui::print_line("         " + underline);

  print_empty_lines(4);
  ui::print_line("-------------------------------------    --------------------------------------");
  ui::print_line("             Signature                       Kelvoran Peltranovix location");

  print_empty_lines(4);
  ui::print_line(kStars);
  ui::print_line();
  ui::print_line("Make sure all of the above underlined information is correct and completed.");
  ui::print_line("Enclose $6.00 per award (United States currency).");
  ui::print_line("Make check/money order payable to \"AAU/Presidential Sports Award\".");
  ui::print_line("Mail this page and the preceding pages to:");

  print_empty_lines(2);
  for (std::string_view line : kAwardOfficeAddress) {
    ui::print_line(std::string(27, ' ') + std::string(line));
  }
  print_empty_lines(2);

  ui::print_line("Please allow up to six weeks for delivery.");
  ui::print_line();
  ui::print_line("You will receive:");
  ui::print_line(kAwardItemOne);
  ui::print_line("   name and suitable for framing.");
  ui::print_line(kAwardItemTwo);
  ui::print_line("   the Council, suitable for framing.");
  ui::print_line("3) A blazer patch (embroidered emblem) signifying the sport or fitness activity");
  ui::print_line("   in which you earn your award.");
  ui::print_line("4) A sports bag identification tag, imprinted with the award logo.");
  ui::print_line("5) A \"shoe pocket\" to hold your valuables and an identification card while");
  ui::print_line("   you're working out.");

  ui::print_line();
  ui::print_line(kStars);
  // The next user's entry header sends no form feed of its own, so this one keeps the two users on
  // separate sheets.
  ui::print_form_feed_line();
}

void print_shortfall_page(UserPage& u, const award::AwardSport& sport, const award::Evaluation& e) {
  ui::print_form_feed_line();
  print_header_top(u);
  print_empty_lines(2);
  ui::print_line("You have not yet fulfilled all of the requirements for the");
  ui::print_line("Presidential Sports Award in " + std::string(sport.name));
  print_empty_lines(2);
  ui::print_line(e.shortfall);
  ui::print_form_feed_line();
}

}  // namespace

// The note starts after 56 characters when no value overflows its width; the fixed columns before
// it stay filled even when a value is blank.
std::string award_entry_line(const award::CreditedEntry& c) {
  const data::HistoryRecord& r = c.entry;
  const int code = r.code;
  // For codes that count holes a zero is printed as a number; for the others positive() leaves six
  // blanks.
  const std::string field1 = scoring::counts_holes(code) ? values::format_real(r.time.value(), 6, 0)
                                                         : positive(r.time.value(), 6, 1);
  std::string line = ui::padded(r.date.view(), 6);
  line += ' ';
  line += values::format_int(code, 2);
  line += ' ';
  line += exercise_name(code);
  line += ' ';
  line += field1;
  line += ' ';
  line += first_unit(code);
  line += ' ';
  line += positive(r.amount.value(), 7, 1);
  line += ' ';
  line += second_unit(code);
  line += "  ";
  line += c.note;
  return line;
}

std::string award_totals_line(const award::AwardSport& sport, const award::Evaluation& e) {
  // The sport's first code alone decides the units and decimals for the whole sum. A sport open to
  // every code has no such code and is totalled in minutes.
  const bool every_code = sport.codes[0] == award::kEveryCode;
  const int code = every_code ? 0 : sport.codes[0];
  const bool whole_minutes =
      known(code) && (scoring::catalogue(code).whole_minutes || scoring::counts_holes(code));
  // Right-aligns the name in 17 columns: a name of 10 gets 7 blanks. The min keeps the unsigned
  // subtraction from wrapping on a longer name, which is printed whole.
  std::string line = std::string(17 - std::min<std::size_t>(17, sport.name.size()), ' ');
  line += sport.name;
  // 17 + 11 puts the time sum at offset 28, right under FIELD1 of the entry lines (6 + 1 + 2 + 1 +
  // 17 + 1).
  line += std::string(11, ' ');
  line += positive(e.time_sum.value(), 6, whole_minutes ? 0 : 1);
  line += ' ';
  line += every_code ? "mins " : first_unit(code);
  if (!every_code) {
    line += ' ';
    line += positive(e.amount_sum.value(), 7, 1);
    line += ' ';
    line += second_unit(code);
  }
  return line;
}

void print_award_user(data::RecordFile& master, int user, const AwardRun& run) {
  std::vector<data::HistoryRecord> entries;
  {
    // Opened before anything is printed, so a user without a history leaves no half-made page. The
    // file is held only for this block, while its records are copied.
    std::optional<data::RecordFile> history = data::try_open_history(user);
    if (!history) return;
    // Record 0 is the file's header, so a count of 1 means no entries.
    for (long k = 1; k < history->count(); ++k) entries.push_back(data::read_history(*history, k));
  }
  const data::MasterRecord person = data::read_master(master, user);
  const award::AwardSport& sport = award::award_sport(run.sport);
  const award::AwardWindow window = award::award_window(run.start);
  UserPage u{{run.report_date_text, 0, 0},
             person,
             values::to_display(window.start),
             values::to_display(window.end)};

  print_entry_header(u);
  for (const data::HistoryRecord& record : entries) {
    if (u.page.line_count > kPageLimit) {
      ui::print_form_feed_line();
      print_entry_header(u);
    }
    // Each entry is credited by itself; judging it alone gives its line and note.
    const award::Evaluation alone =
        award::evaluate(sport, run.start, std::span<const data::HistoryRecord>(&record, 1));
    // Uncounted records take no line, and front() is reached only past this test.
    if (!alone.any_counted()) continue;
    ui::print_line(award_entry_line(alone.entries.front()));
    ++u.page.line_count;
  }

  // The single evaluations above gave only lines and notes; the sums, the verdict and the
  // shortfall text come from judging all entries at once.
  const award::Evaluation e = award::evaluate(sport, run.start, entries);
  print_end_block(sport, e);
  if (e.met) {
    print_award_page(u, sport);
  } else {
    print_shortfall_page(u, sport, e);
  }
}

}  // namespace kelv::reports
