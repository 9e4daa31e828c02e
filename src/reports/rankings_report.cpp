/*
 * Ranks the users of the chosen file by one month's total of an exercise, or by aerobic points,
 * and prints them best first. The form collects file, month, code and date; its last step locks
 * the data and starts the print run. That run reads the file once, turns each record into a value
 * with rank_value and offers it to a RankTable, which keeps the best entries in a bounded heap.
 * The fields to be printed lie in a separate vector that is tied to the table by slot numbers, so
 * both must be updated together. The table is sorted after the last insertion.
 */
#include "reports/rankings_report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "reports/selection_form.h"
#include "scoring/catalogue.h"
#include "ui/refusal_screen.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

constexpr std::string_view kColumnsBeforeUnit = "RANK  NAME                 PASSWORD  ";
// Ends the unit at column 48 (37 + 11), where rank_line ends its value: 4 + 2 + 20 + 1 + 9 + 4 +
// 8. Change the two together.
constexpr int kUnitWidth = 11;
constexpr std::string_view kAfterUnit = "   ";
constexpr std::string_view kPointsHeading =
    "RANK  NAME                 PASSWORD       POINTS   CALORIES   FITNESS LEVEL";
constexpr std::string_view kPointsName = "AEROBIC POINTS";
constexpr scoring::ListedCode kPointsListed{kPointsCode, "aerobic points"};
static_assert(scoring::kLastCode < scoring::kCodeListColumns * scoring::kCodeListRows,
              "the points code takes the free place at the foot of the code list");

constexpr int kHeaderLines = 5;
// Tested before a rank is printed: with 5 header lines counted, 48 ranks fill a page, and rank 49
// finds 53 and starts the next one.
constexpr int kPageLimit = 52;
constexpr int kHeadingNameWidth = 26;
// The PASSWORD column stays empty: personal passwords never reach paper.
const std::string kPasswordColumn(9, ' ');

constexpr ui::Place kFilePlace{1, 4, static_cast<int>(kFileBar.size())};
constexpr ui::Place kMonthPlace{1, 5, 0};  // as wide as ui::kMonthBarOptions
constexpr int kCodeListRow = 6;
constexpr ui::Place kCodePlace{19, 23, 2};
constexpr ui::Place kHeadingNamePlace{34, 23, kHeadingNameWidth};
constexpr ui::Place kDatePlace{13, 24, 8};
constexpr ui::ConfirmLayout kConfirm{34, 24, 43, 51, 24, "OK (Y) ?"};
// print_rankings shows its progress where the confirmation's message goes.
constexpr int kCounterColumn = 65;
constexpr int kPrintingColumn = 50;

// Returns a view, so the text has to live in a static string; a local one would be gone before the
// label is drawn.
std::string_view code_selection_label() {
  static const std::string label = "CODE SELECTION       (" + scoring::code_range_text("..") + "," +
                                   std::to_string(kPointsCode) + ")";
  return label;
}

void draw_selection_screen() {
  ui::set_background(ui::standard_background());
  ui::clear_screen();
  std::vector<ui::Label> labels = {
      {30, 1, "KELVORAN PELTRANOVIX"},
      {29, 2, "PRINT AEROBIC RANKINGS"},
      {1, 3, "HIT 'ESC' KEY TO EXIT"},
      {kFilePlace.column, kFilePlace.row, kFileBar},
      {kMonthPlace.column, kMonthPlace.row, ui::kMonthBarOptions},
      {1, kCodePlace.row, code_selection_label()},
      {1, kDatePlace.row, "REPORT DATE          (MMDDYY)"},
  };
  // Built on the first call and reused, since the list does not depend on what the user has
  // selected.
  static const std::vector<std::string> code_list = [] {
    std::vector<std::string> rows;
    for (int row = 0; row < scoring::kCodeListRows; ++row) {
      rows.push_back(scoring::code_list_row(row, scoring::ranking_list_name, kPointsListed));
    }
    return rows;
  }();
  for (std::size_t i = 0; i < code_list.size(); ++i) {
    labels.push_back({1, kCodeListRow + static_cast<int>(i), code_list[i]});
  }
  ui::draw_labels(labels);
}

void show_code(int code) {
  if (code == 0) {
    ui::blank(kCodePlace.column, kCodePlace.row, kCodePlace.width);
  } else {
    ui::write_at(kCodePlace.column, kCodePlace.row, values::format_int(code, kCodePlace.width));
  }
}

// Code 0 stands for an empty field and must not reach the catalogue lookup. Padding to the full
// width wipes a longer name left from the code before.
void show_heading_name(int code) {
  ui::write_at(kHeadingNamePlace.column, kHeadingNamePlace.row,
               ui::padded(code == 0 ? "" : ranking_heading_name(code), kHeadingNamePlace.width));
}

// The code field asked until it holds a ranking code.
ui::FieldOutcome read_code(int& code) {
  for (;;) {
    const ui::Key key = ui::integer_field(kCodePlace.column, kCodePlace.row, kCodePlace.width, code,
                                          0, ui::kNoUpperLimit);
    const ui::FieldOutcome outcome = ui::outcome_of(key);
    if (outcome == ui::FieldOutcome::leave) return outcome;
    // Going back takes the entry as it is, without the check below; a code is checked when the
    // user moves forward from this field.
    if (outcome == ui::FieldOutcome::back) {
      show_code(code);
      return outcome;
    }
    if (is_ranking_code(code)) {
      show_code(code);
      show_heading_name(code);
      return outcome;
    }
    // Refused: asked again empty, as the toolkit's fields are.
    code = 0;
    show_heading_name(code);
  }
}

void print_page_header(ui::PageState& page, int code, int month) {
  ui::print_header_first_line(page);
  ui::print_title_line(34, "AEROBIC RANKINGS");
  ui::print_line(std::string(35, ' ') + "[" + ui::printed_month_name(month) + "]");
  ui::print_line(ranking_column_heading(code));
  ui::print_header_rule();
  page.line_count = kHeaderLines;
}

// What a rank line prints besides the ranked value, kept when the record is ranked so that
// printing needs no second read of the file.
struct RankedFields {
  values::LStr<20> name;
  values::Real6 points;
  values::Real6 calories;
  int fitness_level = 0;
};

RankedFields ranked_fields(const data::MasterFields& record, int month) {
  return {record.name(), record.points(month), record.calories(month), record.fitness_level(month)};
}

// Columns follow the headings above. For an exercise code the line ends with the ranked value; for
// the points code it goes on with calories and fitness level, and the points come from the kept
// fields, which hold the same amount as the ranked value.
std::string rank_line(long rank, const RankedFields& record, int code, values::Real6 value) {
  std::string line = values::format_int(rank, 4) + "  " + ui::padded(record.name.view(), 20) + " " +
                     kPasswordColumn + "    ";
  if (code != kPointsCode) return line + values::format_real(value.value(), 8, 1);
  return line + values::format_real(record.points.value(), 8, 1) + "   " +
         values::format_real(record.calories.value(), 8, 1) + "        " +
         std::to_string(record.fitness_level);
}

}  // namespace

// The points code lies outside the catalogue, so functions that take a ranking code have to test
// for it before they call scoring::catalogue.
bool is_ranking_code(int code) {
  return (code >= scoring::kFirstCode && code <= scoring::kLastCode) || code == kPointsCode;
}

std::string ranking_heading_name(int code) {
  if (code == kPointsCode) return std::string(kPointsName);
  return scoring::ranking_name(scoring::catalogue(code));
}

std::string ranking_column_heading(int code) {
  if (code == kPointsCode) return std::string(kPointsHeading);
  std::string unit(scoring::ranked_unit(scoring::catalogue(code)));
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The unit is set flush right and may have at most kUnitWidth characters, because the
  // subtraction is unsigned. A unit of 5 letters gets 6 spaces in front.
  return std::string(kColumnsBeforeUnit) + std::string(kUnitWidth - unit.size(), ' ') + unit +
         std::string(kAfterUnit) + ui::padded(ranking_heading_name(code), kHeadingNameWidth);
}

// Expects a code that is_ranking_code accepts. The catalogue entry tells which kind of total the
// exercise is ranked by, and whole amounts and minutes are converted so that one table can compare
// them all.
values::Real6 rank_value(const data::MasterFields& record, int code, int month) {
  if (code == kPointsCode) return record.points(month);
  switch (scoring::catalogue(code).ranked) {
    case scoring::RankedTotal::real_amount:
      return record.real_amount(code, month);
    case scoring::RankedTotal::whole_amount:
      return values::Real6::from_double(record.whole_amount(code, month));
    case scoring::RankedTotal::minutes:
      // Handled after the switch, so that the function returns a value on each path.
      break;
  }
  return values::Real6::from_double(record.minutes(code, month));
}

namespace {

// The heap's order: an entry "less" than another ranks above it, so the top is the entry that
// a better one pushes out.
struct RanksAbove {
  // The order number settles equal values, so no two entries of a table tie and sorting gives one
  // definite result. Of the values 50, 30 and 30, the 30 inserted later is on top of the heap and
  // is the first to go.
  bool operator()(const RankEntry& a, const RankEntry& b) const {
    if (a.value.value() != b.value.value()) return a.value.value() > b.value.value();
    return a.order < b.order;
  }
};

// Puts `entry` in the top's place and lets it sink to where the heap holds again.
void replace_top(std::vector<RankEntry>& heap, const RankEntry& entry) {
  const RanksAbove less;
  const std::size_t n = heap.size();
  std::size_t i = 0;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    // Takes the child that ranks lower; lifting the other one would place a better entry above a
    // worse one.
    if (child + 1 < n && less(heap[child], heap[child + 1])) ++child;
    if (!less(entry, heap[child])) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = entry;
}

}  // namespace

// Adds an entry while there is room, and after that replaces the lowest one if the new value is
// higher. The cost stays logarithmic in the table size, except for the first insertion after
// ranked().
int RankTable::insert(long record_number, values::Real6 value) {
  const double v = value.value();
  // Written as a negation so that a value that is not a number would be turned away along with
  // zero and negatives.
  if (!(v > 0)) return -1;  // an empty entry holds 0
  // ranked() leaves the entries sorted best first, which is not a heap with the worst on top, so
  // the heap is rebuilt before it is used again. On a new table this does nothing.
  if (in_rank_order_) std::make_heap(entries_.begin(), entries_.end(), RanksAbove{});
  in_rank_order_ = false;
  // The order number advances even if a full table then refuses the entry. Such gaps do no harm,
  // since the numbers are just compared. The slot set here is the next free one and holds while
  // the table grows.
  RankEntry entry{static_cast<std::int32_t>(record_number), value, inserted_++,
                  static_cast<std::int32_t>(entries_.size())};
  if (entries_.size() < kRankTableSize) {
    entries_.push_back(entry);
    std::push_heap(entries_.begin(), entries_.end(), RanksAbove{});
    return entry.slot;
  }
  // Full: the newcomer must beat the last entry; an equal value came earlier and stays.
  if (!(v > entries_.front().value.value())) return -1;
  // Read before replace_top overwrites the entry that owns the slot. Reusing it keeps slots unique
  // and below kRankTableSize.
  entry.slot = entries_.front().slot;
  replace_top(entries_, entry);
  return entry.slot;
}

const std::vector<RankEntry>& RankTable::ranked() {
  if (!in_rank_order_) {
    // Sorting a heap with its own comparison puts the "least" entry first, here the best one. The
    // flag keeps a second call from sorting entries that are no longer a heap. The returned
    // reference shows the table itself, so a later insertion reorders what the caller sees.
    std::sort_heap(entries_.begin(), entries_.end(), RanksAbove{});
    in_rank_order_ = true;
  }
  return entries_;
}

int insert_ranked(RankTable& table, long record_number, values::Real6 value) {
  return table.insert(record_number, value);
}

// Goes through the file once to fill the table, then prints from memory. With no ranked record it
// still prints a header and the closing form feed, and shows the no-data box.
void print_rankings(data::MasterRecordReader& file, int code, int month,
                    const std::string& report_date_text) {
  ui::PageState page{report_date_text, 0, 0};
  RankTable table;
  std::vector<RankedFields> kept;  // by slot
  ui::clear_row_from(kConfirm.message_column, kConfirm.message_row);
  ui::show_progress(kConfirm.message_column, kConfirm.message_row, "sorting records ");
  const long records = file.count();
  for (long u = 1; u <= records; ++u) {
    const data::MasterFields record = file.read(u);
    // Drawn only when it is shown: every number in between would go unseen.
    const bool due = ui::progress_due();
    // The last record is drawn even when no update is due, so the counter ends on the full number
    // of records.
    if (due || u == records) {
      ui::write_at(kCounterColumn, kConfirm.message_row, values::format_int(u, 4));
    }
    if (due) ui::show_screen_now();
    const int slot = insert_ranked(table, u, rank_value(record, code, month));
    if (slot < 0) continue;
    // While the table grows, slots come as 0, 1, 2 and so on, so a new slot equals the vector's
    // size and one element is added. Once the table is full, the slot already exists, and the
    // fields of the entry pushed out are overwritten.
    if (static_cast<std::size_t>(slot) == kept.size()) kept.emplace_back();
    kept[static_cast<std::size_t>(slot)] = ranked_fields(record, month);
  }
  ui::show_progress(kPrintingColumn, kConfirm.message_row, "printing report...          ");

  print_page_header(page, code, month);
  const std::vector<RankEntry>& ranked = table.ranked();
  if (ranked.empty()) ui::write_no_data_box();
  long rank = 0;
  for (const RankEntry& entry : ranked) {
    ++rank;
    if (page.line_count > kPageLimit) {
      ui::print_form_feed_line();
      print_page_header(page, code, month);
    }
    // The slot, not the rank, leads to the fields: sorting moves the entries but leaves the kept
    // vector as it was.
    ui::print_line(rank_line(rank, kept[static_cast<std::size_t>(entry.slot)], code, entry.value));
    ++page.line_count;
  }
  ui::print_form_feed_line();
}

void run_rankings_report() {
  if (!data::has_full_access(data::read_current_login())) {
    ui::refusal_screen();
    return;
  }
  std::optional<data::MasterRecordReader> file;
  int code = 0;
  std::string date_field;
  std::string report_date_text;
  const auto leave = [&file] {
    ui::clear_screen();
    if (file) file->close();
  };
  const ui::FormStep steps[] = {
      {[&] {
        const ui::FieldOutcome outcome = read_file_bar(kFilePlace, file);
        if (outcome == ui::FieldOutcome::next) {
          date_field.clear();
          report_date_text.clear();
          ui::blank(kDatePlace.column, kDatePlace.row, kDatePlace.width);
          // The code starts again from empty with the newly opened file, on screen as well as in
          // the variable. The month stays, because it is remembered outside this form.
          code = 0;
          show_code(code);
          show_heading_name(code);
        }
        return form_move(outcome);
      }},
      {[&] {
        return form_move(ui::read_choice_bar(kMonthPlace.column, kMonthPlace.row,
                                             ui::kMonthBarOptions, ui::remembered_month_choice()));
      }},
      {[&] { return form_move(read_code(code)); }},
      {[&] {
        return form_move(
            ui::read_report_date(kDatePlace.column, kDatePlace.row, date_field, report_date_text));
      }},
      {[&] {
        return confirm_and_print(kConfirm, [&] {
          const data::ReadLock lock;  // no change of another copy half seen
          print_rankings(*file, code, ui::remembered_month_choice(), report_date_text);
        });
      }},
  };
  // A finished form, printed or not, brings a freshly drawn screen with the file still open;
  // leaving the form ends the report.
  for (;;) {
    draw_selection_screen();
    if (!ui::run_form(steps)) {
      leave();
      return;
    }
  }
}

}  // namespace kelv::reports
