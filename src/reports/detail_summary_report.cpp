#include "reports/detail_summary_report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/access.h"
#include "data/history_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "reports/selection_form.h"
#include "scoring/catalogue.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

// Printed after the year table's lines of April to September.
constexpr std::array<std::string_view, 6> kLevelLegend = {
    "   1 = very poor", "   2 = poor",      "   3 = fair",
    "   4 = good",      "   5 = excellent", "   6 = superior",
};
constexpr int kFirstLegendMonth = 4;

constexpr int kDetailPageLimit = 59;
constexpr std::string_view kDetailTitle = "AEROBIC HISTORY DETAIL";
constexpr std::string_view kSummaryTitle = "AEROBIC HISTORY SUMMARY";
constexpr std::string_view kDetailHeading =
    "DATE   CD EXERCISE            FIELD1       FIELD2       FIELD3       PTS    CALS";
constexpr std::string_view kSummaryHeading = "DATE   CD EXERCISE";
constexpr int kTitleIndent = 31;
constexpr int kHeaderLines = 4;

std::string real(values::Real6 v, int width, int decimals) {
  return values::format_real(v.value(), width, decimals);
}

std::string whole(long v, int width) {
  return values::format_int(v, width);
}

// Month of a stored YYMMDD date; 0 for a date that has no month there. Not
// scoring::entry_month, which takes whole six-character dates only: the report has always listed
// a damaged date of four or five characters ("9102") under the month its digits name. Months
// past 12 (0 there) print the same either way: they have no block.
int month_of(const data::HistoryRecord& record) {
  const std::string_view date = record.date.view();
  if (date.size() < 4 || date[2] < '0' || date[2] > '9' || date[3] < '0' || date[3] > '9') {
    return 0;
  }
  return (date[2] - '0') * 10 + (date[3] - '0');
}

bool is_month(int m) {
  return m >= 1 && m <= data::kMonths;
}

const scoring::CatalogueEntry* printed_exercise(int code) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return nullptr;
  return &scoring::catalogue(code);
}

// Units are printed in five columns.
std::string unit(std::string_view text) {
  return ui::padded(text, 5);
}

// The printed stream of one run. Lines are gathered and handed to the printer in large pieces:
// one write per line made the printer's system calls a good part of a long run. A line can be
// made in place, in the room after the text gathered so far.
class ReportPrinter {
 public:
  static constexpr std::size_t kLineRoom = 4096;

  explicit ReportPrinter(std::string report_date_text) {
    page_.report_date_text = std::move(report_date_text);
  }
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  void line(std::string_view text = {}) {
    if (text.size() + 2 > kLineRoom) {  // longer than any line here; printed whole all the same
      flush();
      ui::print(text);
      text = {};
    }
    end_line(std::copy(text.begin(), text.end(), line_start()));
  }

  // Room for kLineRoom - 2 characters, ended by end_line at the end of what was written.
  char* line_start() { return buffer_.get() + used_; }
  void end_line(char* end) {
    std::memcpy(end, "\r\n", 2);
    used_ = static_cast<std::size_t>(end + 2 - buffer_.get());
    if (used_ >= kFlushAt) flush();
  }

  // The form feed line: the form feed character and the line end.
  void form_feed() { line("\f"); }

  void header(std::string_view title, std::string_view heading) {
    line(ui::header_first_line(page_));
    // Made once a run: a long report has a header every 55 lines.
    if (title_line_.empty() || title != title_) {
      title_ = title;
      title_line_ = ui::title_line(kTitleIndent, title);
    }
    line(title_line_);
    line(heading);
    line(rule_);
    page_.line_count = kHeaderLines;
  }

  void flush() {
    if (used_ == 0) return;
    ui::print({buffer_.get(), used_});
    used_ = 0;
  }

  ui::PageState& page() { return page_; }

 private:
  static constexpr std::size_t kFlushAt = 64 * 1024;
  ui::PageState page_;
  std::string_view title_;
  std::string title_line_;
  const std::string rule_ = ui::header_rule();
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kFlushAt + kLineRoom);
  std::size_t used_ = 0;  // below kFlushAt between lines: a whole line's room is always free
};

// ---- detail report -------------------------------------------------------------------------

void append_right_aligned(std::string& line, std::string_view text, std::size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line.append(text);
}

// A short text copied in one piece of its full capacity into the room of a line.
struct Piece {
  static constexpr std::size_t kCapacity = 32;
  std::array<char, kCapacity> chars{};
  std::size_t size = 0;

  Piece() = default;
  explicit Piece(std::string_view text) : size(std::min(text.size(), kCapacity)) {
    std::copy_n(text.begin(), size, chars.begin());
  }
  char* put(char* at) const {
    std::memcpy(at, chars.data(), kCapacity);
    return at + size;
  }
};

// The texts of an entry line that depend on its code alone, between the numbers; none is
// longer than 26 characters (a damaged code of six).
struct EntryTexts {
  Piece after_date;       // code, exercise name
  Piece after_time;       // its unit
  Piece after_amount;     // unit 2
  Piece after_elevation;  // unit 3
  int time_decimals = 1;
};

EntryTexts entry_texts(int code) {
  const scoring::CatalogueEntry* exercise = printed_exercise(code);
  std::string after_date = ' ' + whole(code, 2) + ' ';
  after_date += ui::fitted(exercise != nullptr ? exercise->detail_name : "", 17);
  after_date += ' ';
  EntryTexts t;
  t.after_date = Piece(after_date);
  const bool treadmill = exercise != nullptr && exercise->block == scoring::EntryBlock::treadmill;
  t.after_time = Piece(' ' + unit(exercise != nullptr ? exercise->time_unit : "mins") + ' ');
  t.after_amount = Piece(' ' + unit(exercise != nullptr ? exercise->detail_unit : ""));
  t.after_elevation = Piece(' ' + unit(treadmill ? "elev" : ""));
  // A damaged code past the catalogue keeps the whole minutes of the codes before it.
  const bool whole_minutes =
      exercise != nullptr ? exercise->whole_minutes : code > scoring::kLastCode;
  t.time_decimals = whole_minutes ? 0 : 1;
  return t;
}

// Made once: a long report prints the same few dozen texts on every line.
const EntryTexts& known_entry_texts(int code) {
  static const std::array<EntryTexts, data::kCodes> texts = [] {
    std::array<EntryTexts, data::kCodes> all;
    for (int c = 1; c <= data::kCodes; ++c) all[static_cast<std::size_t>(c - 1)] = entry_texts(c);
    return all;
  }();
  return texts[static_cast<std::size_t>(code - 1)];
}

// A value above 0 in `width` columns, blanks otherwise.
char* put_positive(char* at, values::Real6 v, int width, int decimals) {
  if (v.value() > 0) return values::put_real(at, v.value(), width, decimals);
  std::memset(at, ' ', static_cast<std::size_t>(width));
  return at + width;
}

// Every text and number of an entry line at its widest.
constexpr std::size_t kEntryRoom = 6 + 4 * Piece::kCapacity + values::real_room(6, 1) +
                                   values::real_room(7, 1) + 2 * values::real_room(6, 1) +
                                   values::real_room(8, 1);
static_assert(kEntryRoom + 2 <= ReportPrinter::kLineRoom);

// The 80 columns of one entry (more only when a value overflows its width) at `at`, which has
// kEntryRoom characters of room; returns the end.
char* put_entry_line(char* at, const data::HistoryRecord& e, const EntryTexts& t) {
  const std::string_view date = e.date.view();
  if (date.size() == 6) {
    std::memcpy(at, date.data(), 6);  // every date but a damaged one: a copy of fixed size
  } else {
    std::memset(at, ' ', 6 - date.size());
    std::memcpy(at + 6 - date.size(), date.data(), date.size());
  }
  at = t.after_date.put(at + 6);
  at = put_positive(at, e.time, 6, t.time_decimals);
  at = t.after_time.put(at);
  at = put_positive(at, e.amount, 7, 1);
  at = t.after_amount.put(at);
  at = put_positive(at, e.elevation, 6, 1);
  at = t.after_elevation.put(at);
  at = values::put_real(at, e.points.value(), 6, 1);
  return values::put_real(at, e.calories.value(), 8, 1);
}

char* put_entry_line(char* at, const data::HistoryRecord& e) {
  if (printed_exercise(e.code) == nullptr) return put_entry_line(at, e, entry_texts(e.code));
  return put_entry_line(at, e, known_entry_texts(e.code));
}

class DetailReport {
 public:
  DetailReport(ReportPrinter& out, int selected_month, int& previous_month)
      : out_(out), selected_(selected_month), previous_month_(previous_month) {}

  void print_user(const data::MasterRecord& user, data::RecordFile& history) {
    user_ = &user;
    block_owed_ = false;
    if (out_.page().page_number > 0) out_.form_feed();
    header();
    const bool whole_year = selected_ == kWholeYear;
    const long count = history.count();
    run_records_ = 0;
    auto read = [&](long k) { return entry(history, k, count); };
    long r = 1;  // record 0 is the file's header
    while (r < count) {
      if (out_.page().line_count > kDetailPageLimit) {
        out_.form_feed();
        header();
      }
      data::HistoryRecord entry = read(r++);
      int month = month_of(entry);
      while (!whole_year && month != selected_ && r < count) {
        entry = read(r++);
        month = month_of(entry);
      }
      // A month's block is owed once one of its entries is listed, even when a page break
      // fell between that entry and the next month's first one.
      if (month != previous_month_ && block_owed_) print_closing_block(previous_month_);
      const bool listed = whole_year || month == selected_;
      if (listed) {
        out_.end_line(put_entry_line(out_.line_start(), entry));
        ++out_.page().line_count;
        block_owed_ = true;
      }
      previous_month_ = month;
      if (r == count && listed) print_closing_block(previous_month_);
    }
  }

 private:
  void header() { out_.header(kDetailTitle, kDetailHeading); }

  // Record k, k < count, of a file read a large run of records at a time.
  data::HistoryRecord entry(data::RecordFile& history, long k, long count) {
    if (k < run_first_ || k >= run_first_ + run_records_) {
      run_first_ = k;
      run_records_ = std::min(kRunRecords, count - k);
      run_.resize(static_cast<std::size_t>(kRunRecords) * data::HistoryRecord::kSize);
      history.read_run(k, run_.data(), run_records_);
    }
    return data::decode_history(run_.data() + static_cast<std::size_t>(k - run_first_) *
                                                  data::HistoryRecord::kSize);
  }

  void print_closing_block(int month) {
    block_owed_ = false;
    if (!is_month(month)) return;  // a damaged date: there are no totals to show
    const auto m = static_cast<std::size_t>(month - 1);
    const std::string rule(80, '=');
    std::string line;
    line.reserve(96);
    line += ui::fitted(values::kMonthNames[m].name, 14);
    line += "user  ";
    line += whole(user_->user_id, 3);
    line += ' ';
    append_right_aligned(line, user_->name.view(), 20);
    line += "       fit level ";
    line += std::to_string(user_->fitness_level[m]);
    line += "    ";
    line += real(user_->points[m], 6, 1);
    line += real(user_->calories[m], 8, 1);
    out_.page().line_count += 3;
    out_.line(rule);
    out_.line(line);
    out_.line(rule);
  }

  ReportPrinter& out_;
  int selected_;
  int& previous_month_;
  const data::MasterRecord* user_ = nullptr;
  bool block_owed_ = false;
  static constexpr long kRunRecords = 1600;  // about 64 KB
  std::vector<std::uint8_t> run_;
  long run_first_ = 0;
  long run_records_ = 0;
};

// ---- summary report ------------------------------------------------------------------------

std::string summary_totals_line(const data::MasterRecord& user, int month) {
  return std::string(14, ' ') + ui::printed_month_name(month) + " TOTALS FOR user " +
         whole(user.user_id, 3) + " " + ui::fitted(user.name.view(), 20);
}

void summary_closing(ReportPrinter& out, const data::MasterRecord& user, int month) {
  const std::string rule = std::string(7, ' ') + std::string(64, '=');
  out.line();
  out.line(rule);
  out.line(summary_totals_line(user, month));
  out.line(rule);
}

std::string exercise_total_line(const data::MasterRecord& user, int code, int month) {
  const scoring::CatalogueEntry& exercise = scoring::catalogue(code);
  const data::CodeTotals& totals = user.totals(code);
  const auto m = static_cast<std::size_t>(month - 1);
  std::string line = whole(code, 9) + " " + ui::fitted(exercise.report_summary_name, 25);
  line += whole(totals.minutes[m], 6);
  line += ' ';
  line += exercise.time_unit;
  if (!exercise.summary_unit.empty()) {
    line += "  ";
    if (data::stored_amount(code) == data::StoredAmount::real) {
      line += real(totals.real_amount[m], exercise.summary_width, 1);
    } else {
      line += whole(totals.whole_amount[m], exercise.summary_width);
    }
    line += ' ';
    line += exercise.summary_unit;
  }
  return line;
}

void print_summary(ReportPrinter& out, const data::MasterRecord& user, int month) {
  if (out.page().page_number > 0) out.form_feed();
  out.header(kSummaryTitle, kSummaryHeading);
  out.line();
  for (int code = 1; code <= data::kCodes; ++code) out.line(exercise_total_line(user, code, month));
  summary_closing(out, user, month);

  out.form_feed();
  out.header(kSummaryTitle, kSummaryHeading);
  out.line();
  for (std::string_view heading : ui::kYearTableHeading) out.line(heading);
  for (int k = 1; k <= data::kMonths; ++k) {
    const auto m = static_cast<std::size_t>(k - 1);
    std::string line =
        ui::fitted(values::kMonthNames[m].short_upper, ui::kYearTableValuesColumn - 1);
    line += ui::year_table_values(user.prev_points[m].value(), user.points[m].value(),
                                  user.calories[m].value(), user.prev_fitness_level[m],
                                  user.fitness_level[m]);
    const int legend = k - kFirstLegendMonth;
    if (legend >= 0 && legend < static_cast<int>(kLevelLegend.size())) {
      line += kLevelLegend[static_cast<std::size_t>(legend)];
    }
    out.line(line);
  }
  summary_closing(out, user, month);
}

// ---- selection screen ----------------------------------------------------------------------

constexpr std::string_view kKindBar = "DETAIL_REPORT     SUMMARY_REPORT";
constexpr ui::Place kKindPlace{1, 5, static_cast<int>(kKindBar.size())};
constexpr ui::Place kMonthPlace{1, 9, 0};  // as wide as the bar the kind asks for
constexpr IdRangeFields kIds{
    .from = {15, 13, 3},
    .to = {15, 14, 3},
    .zero_as_blanks = true,
    .bell_on_backwards = false,
};
constexpr ui::Place kDatePlace{13, 18, 8};
constexpr ui::ConfirmLayout kConfirm{
    .prompt_column = 4,
    .prompt_row = 24,
    .field_column = 13,
    .message_column = 17,
    .message_row = 24,
};

void draw_selection_screen() {
  ui::set_background(ui::standard_background());
  ui::low_intensity();
  ui::clear_screen();
  const ui::Label labels[] = {
      {30, 1, "KELVORAN PELTRANOVIX"},
      {30, 2, "PRINT AEROBIC HISTORY"},
      {1, 4, "HIT 'ESC' KEY TO EXIT"},
      {kMonthPlace.column, kMonthPlace.row, ui::kMonthBarOptions},
      {1, kIds.from.row, "USER IDS FROM      ('ENTER' DEFAULTS TO ALL IDS)"},
      {12, kIds.to.row, "TO"},
      {1, kDatePlace.row, "REPORT DATE          (MMDDYY)"},
  };
  ui::draw_labels(labels);
}

}  // namespace

void print_report_run(const ReportSelection& selection, data::RecordFile& master,
                      std::string_view dir) {
  ReportPrinter out(selection.report_date_text);
  int previous_month = selection.month == kWholeYear ? 1 : selection.month;
  DetailReport detail(out, selection.month, previous_month);
  // Only IDs with a master record can be printed, whatever the last login left behind.
  const int first = std::max(selection.id_from, 1);
  const int last = std::min<long>(selection.id_to, master.count());
  for (int u = first; u <= last; ++u) {
    std::optional<data::RecordFile> history =
        data::RecordFile::try_open(data::path_in(dir, data::history_file_name(u)),
                                   data::HistoryRecord::kSize, data::Access::read_only);
    if (!history) continue;
    const data::MasterRecord user = data::read_master(master, u);
    if (selection.kind == ReportKind::summary) {
      print_summary(out, user, selection.month);
    } else {
      detail.print_user(user, *history);
    }
    history->close();
  }
  if (out.page().page_number > 0) out.form_feed();
  out.flush();
}

int& remembered_report_kind() {
  static int kind = 1;
  return kind;
}

void run_detail_summary_report() {
  bool full_access = false;
  int login_id = 0;
  {
    const data::PasswordRecord login = data::read_current_login();
    full_access = data::has_full_access(login);
    login_id = login.login_id;
  }
  data::RecordFile master = data::RecordFile::open(
      data::path_in({}, data::kMasterFile), data::MasterRecord::kSize, data::Access::read_only);
  const int users = static_cast<int>(master.count());

  int& kind_choice = remembered_report_kind();
  for (;;) {
    ReportSelection selection;
    IdRange ids;
    std::string date_field;
    draw_selection_screen();
    if (!full_access) {
      ids.from = ids.to = login_id;
      // The ID as it is, 0 too ("  0", as the award screen shows it): a blank would look like
      // a field still to fill.
      ui::write_at(kIds.from.column, kIds.from.row, whole(login_id, kIds.from.width));
      ui::write_at(kIds.to.column, kIds.to.row, whole(login_id, kIds.to.width));
    }
    const ui::FormStep steps[] = {
        {[&] {
          return form_move(
              ui::read_choice_bar(kKindPlace.column, kKindPlace.row, kKindBar, kind_choice));
        }},
        {[&] {
          selection.kind = kind_choice == 2 ? ReportKind::summary : ReportKind::detail;
          const std::string_view bar = selection.kind == ReportKind::detail
                                           ? ui::kMonthYearBarOptions
                                           : ui::kMonthBarOptions;
          const ui::FieldOutcome outcome = ui::read_choice_bar(kMonthPlace.column, kMonthPlace.row,
                                                               bar, ui::remembered_month_choice());
          if (outcome == ui::FieldOutcome::next) selection.month = ui::remembered_month_choice();
          return form_move(outcome);
        }},
        {[&] { return read_id_range(ids, kIds, [users] { return users; }); },
         [&] { return !full_access; }},
        {[&] {
          return form_move(ui::read_report_date(kDatePlace.column, kDatePlace.row, date_field,
                                                selection.report_date_text));
        }},
        {[&] {
          ui::clear_row_from(1, kConfirm.prompt_row);
          return confirm_and_print(kConfirm, [&] {
            ui::show_progress(kConfirm.message_column, kConfirm.message_row, "printing report...");
            selection.id_from = ids.from;
            selection.id_to = ids.to;
            const data::ReadLock lock;  // no change of another copy half seen
            print_report_run(selection, master);
          });
        }},
    };
    if (!ui::run_form(steps)) {
      ui::clear_screen();
      master.close();
      return;
    }
  }
}

}  // namespace kelv::reports
