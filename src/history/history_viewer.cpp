#include "history/history_viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/access.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "scoring/catalogue.h"
#include "scoring/entry_deletion.h"
#include "ui/file_notice.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::history {

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using ui::Key;

constexpr int kPageEntries = 17;
constexpr int kListTop = 7;
constexpr int kListBottom = 23;

// Each field and value once.
constexpr ui::Place kUserIdField{9, 4, 3};
constexpr ui::Place kNameValue{20, 4, 0};
constexpr ui::Place kSexValue{47, 4, 0};
constexpr ui::Place kWeightValue{58, 4, 0};
constexpr ui::Place kAgeValue{68, 4, 0};
constexpr ui::Place kMonthField{17, 5, 2};
constexpr ui::Place kScrollField{37, 5, 1};
constexpr ui::Place kRecordField{63, 5, 0};  // as wide as the largest record number
constexpr int kTotalsRow = 24;
constexpr ui::Place kTotalsValue{38, kTotalsRow, 0};
constexpr ui::Label kTotalsLabel{27, kTotalsRow, "TOTALS FOR"};

constexpr std::array<ui::Label, 6> kLabels{{
    {30, 1, "KELVORAN PELTRANOVIX"},
    {30, 2, "VIEW AEROBIC HISTORY"},
    {1, kUserIdField.row, "USER ID       NAME                        SEX     WEIGHT       AGE"},
    {1, kMonthField.row, "MONTHLY SUMMARY    (1..12)   SCROLL   (Y)   DELETE RECORD NO."},
    {1, kListTop - 1,
     "REC DATE   CD EXERCISE                 E N T R Y    F I E L D S  POINTS    CALS"},
    kTotalsLabel,
}};

bool known_code(int code) {
  return code >= scoring::kFirstCode && code <= scoring::kLastCode;
}

std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

std::string one_decimal(double v, int width) {
  return values::format_real(v, width, 1);
}

// The fraction dropped, as an integer in 6 columns.
std::string whole(double v) {
  return values::format_real(std::trunc(v), 6, 0);
}

std::string entry_block(const HistoryRecord& e) {
  const double t = e.time.value();
  const double a = e.amount.value();
  using Block = scoring::EntryBlock;
  switch (known_code(e.code) ? scoring::catalogue(e.code).block : Block::time_only) {
    case Block::time_amount:
      return one_decimal(t, 6) + spaces(4) + one_decimal(a, 6) + spaces(12);
    case Block::time_whole_amount:
      return one_decimal(t, 6) + spaces(4) + whole(a) + spaces(12);
    case Block::whole_both:
      return whole(t) + spaces(4) + whole(a) + spaces(12);
    case Block::time_only:
      return one_decimal(t, 6) + spaces(22);
    case Block::whole_time:
      return whole(t) + spaces(22);
    case Block::treadmill:
      return one_decimal(t, 6) + spaces(4) + one_decimal(a, 6) + spaces(4) +
             one_decimal(e.elevation.value(), 6) + spaces(2);
  }
  return {};
}

std::string_view viewer_name(int code) {
  return known_code(code) ? scoring::catalogue(code).viewer_name : "";
}

}  // namespace

std::string history_entry_line(long record, const HistoryRecord& e, int record_width) {
  const std::string head = values::format_int(record, record_width) + " " +
                           ui::padded(e.date.view(), 6) + " " + values::format_int(e.code, 2) + " ";
  const std::string tail = " " + entry_block(e) + one_decimal(e.points.value(), 6) + " " +
                           one_decimal(e.calories.value(), 7);
  // A wide record number or value takes its room from the end of the exercise name, so that
  // nothing is cut at column 80.
  constexpr std::size_t kWidth = 80;
  const std::size_t room =
      head.size() + tail.size() >= kWidth ? 0 : kWidth - head.size() - tail.size();
  std::string name = ui::padded(viewer_name(e.code), 22);
  if (name.size() > room) name.resize(room);
  return head + name + tail;
}

int record_number_width(long records) {
  int width = 3;
  for (long last = records - 1; last >= 1000; last /= 10) ++width;
  return width;
}

std::string monthly_summary_line(int code, const MasterRecord& m, int month) {
  const std::size_t i = static_cast<std::size_t>(month - 1);
  const data::CodeTotals& t = m.totals(code);
  const std::string minutes = values::format_int(t.minutes[i], 6);
  const scoring::CatalogueEntry& x = scoring::catalogue(code);
  std::string line = spaces(11) + values::format_int(code, 2) + " " +
                     ui::padded(x.viewer_summary_name, 25) + minutes + " " +
                     std::string(x.time_unit);
  if (x.summary_unit.empty()) return line;
  const auto width = static_cast<std::size_t>(x.summary_width);
  const std::string amount = data::stored_amount(code) == data::StoredAmount::real
                                 ? one_decimal(t.real_amount[i].value(), x.summary_width)
                                 : values::format_int(t.whole_amount[i], x.summary_width);
  return line + spaces(2 + 8 - width) + amount + " " + ui::padded(x.summary_unit, 5);
}

std::string monthly_totals_line(const MasterRecord& m, int month) {
  const std::size_t i = static_cast<std::size_t>(month - 1);
  return ui::padded(values::month_name(month).name, 10) + "Fitness Level " +
         std::to_string(m.fitness_level[i]) + spaces(3) + one_decimal(m.points[i].value(), 6) +
         one_decimal(m.calories[i].value(), 8);
}

namespace {

// A line wider than the screen is cut rather than running into the next row.
void write_line(int row, std::string_view text) {
  ui::write_at(1, row, text.substr(0, std::min<std::size_t>(text.size(), ui::kColumns)));
}

void clear_list_area() {
  for (int row = kListTop; row <= kListBottom; ++row) ui::clear_row_from(1, row);
  ui::go_to(1, kListTop);
}

void draw_layout() {
  ui::clear_screen();
  ui::draw_labels(kLabels);
}

// How a user's listing came to an end.
enum class Ended {
  listing,  // record number 0, or the listing ran past record 1
  leave,    // Esc
  lost,     // the history file did not open again after a deletion
};

class Viewer {
 public:
  Viewer(const data::PasswordRecord& login, data::RecordFile& master_file)
      : login_(login), master_file_(master_file), full_access_(data::has_full_access(login)) {}

  // False when the viewer leaves with a cleared screen, true when it returns as it stands.
  bool run() {
    for (;;) {
      draw_layout();
      if (full_access_) {
        if (!ask_user_id()) return false;
      } else {
        user_ = login_.login_id;
      }
      master_ = MasterRecord{};
      if (user_ < 1 || user_ > master_file_.count()) return false;
      history_ = data::try_open_history(user_);
      if (!history_) {
        if (full_access_) continue;
        // Without full access the same user would fail again at once.
        ui::cannot_open_notice(data::history_file_name(user_));
        return false;
      }
      master_ = data::read_master(master_file_, user_);
      show_user();
      const Ended ended = list();
      history_.reset();
      if (ended == Ended::leave) return false;
      if (ended == Ended::lost || !full_access_) return true;
    }
  }

 private:
  bool ask_user_id() {
    user_ = 0;
    return ui::user_id_field(kUserIdField.column, kUserIdField.row, user_, master_file_.count());
  }

  void show_user() {
    ui::write_at(kUserIdField.column, kUserIdField.row,
                 values::format_int(user_, kUserIdField.width));
    ui::write_at(kNameValue.column, kNameValue.row, master_.name.view());
    ui::write_at(kSexValue.column, kSexValue.row, master_.sex.view());
    ui::write_at(kWeightValue.column, kWeightValue.row, std::to_string(master_.weight));
    ui::write_at(kAgeValue.column, kAgeValue.row, std::to_string(master_.age));
  }

  // An integer field asked again on Up; false on Esc.
  static bool ask_number(const ui::Place& at, int& value, int lowest, int highest) {
    for (;;) {
      const Key key = ui::integer_field(at.column, at.row, at.width, value, lowest, highest);
      if (key == Key::Esc) return false;
      if (key != Key::Up) return true;
    }
  }
  static bool ask_yes_no(const ui::Place& at, bool& value) {
    for (;;) {
      const Key key = ui::yes_no_field(at.column, at.row, value);
      if (key == Key::Esc) return false;
      if (key != Key::Up) return true;
    }
  }

  Ended list() {
    listed_count_ = history_->count();
    next_record_ = listed_count_ - 1;
    page_lines_ = 0;
    ui::go_to(1, kListTop);
    for (;;) {
      if (next_record_ <= 0) return Ended::listing;
      const HistoryRecord e = data::read_history(*history_, next_record_);
      ++page_lines_;
      write_line(kListTop + page_lines_ - 1,
                 history_entry_line(next_record_, e, record_number_width(listed_count_)));
      if (page_lines_ < kPageEntries && next_record_ >= 2) {
        --next_record_;
        continue;
      }
      page_top_ = next_record_ + page_lines_ - 1;

      int month = 0;
      if (!ask_number(kMonthField, month, 0, 12)) return Ended::leave;
      ui::blank(kMonthField.column, kMonthField.row, kMonthField.width + 1);
      if (month != 0) {
        show_summary(month);  // the totals line stays on row 24
        continue;
      }

      if (page_lines_ == kPageEntries) {
        bool scroll = false;
        if (!ask_yes_no(kScrollField, scroll)) return Ended::leave;
        ui::blank(kScrollField.column, kScrollField.row, kScrollField.width);
        if (scroll) {
          clear_list_area();
          page_lines_ = 0;
          --next_record_;
          continue;
        }
      }

      // As wide as the largest record number, so that every entry can be named.
      const int width = record_number_width(listed_count_);
      const ui::Place record_field{kRecordField.column, kRecordField.row, width};
      int record = 0;
      for (;;) {
        if (!ask_number(record_field, record, 0, ui::kNoUpperLimit)) return Ended::leave;
        if (record == 0 || (record >= next_record_ && record <= page_top_)) break;
        ui::bell();  // not on this page
        record = 0;
      }
      ui::write_at(kRecordField.column, kRecordField.row, values::format_int(record, width));
      if (record == 0) return Ended::listing;
      const std::optional<Ended> ended = delete_entry(record);
      if (ended) return *ended;
    }
  }

  // Lists the page again from its newest entry `top`.
  void relist_page(long top) {
    ui::clear_row_from(kRecordField.column, kRecordField.row);
    ui::clear_row_from(kTotalsValue.column, kTotalsValue.row);
    clear_list_area();
    next_record_ = top;
    page_lines_ = 0;
  }

  void show_summary(int month) {
    // A page of the summary per column of the code list.
    for (int first = scoring::kFirstCode; first <= scoring::kLastCode;
         first += scoring::kCodeListRows) {
      const int last = std::min(first + scoring::kCodeListRows - 1, scoring::kLastCode);
      clear_list_area();
      for (int code = first; code <= last; ++code) {
        write_line(kListTop + code - first, monthly_summary_line(code, master_, month));
      }
      ui::clear_row_from(kTotalsValue.column, kTotalsValue.row);
      ui::write_at(kTotalsValue.column, kTotalsValue.row, monthly_totals_line(master_, month));
      ui::go_to(kMonthField.column, kMonthField.row);
      ui::wait_key();
    }
    clear_list_area();
    next_record_ = page_top_;
    page_lines_ = 0;
  }

  // Nothing when the page is to be listed again.
  std::optional<Ended> delete_entry(long r) {
    const long top = page_top_;
    const HistoryRecord e = data::read_history(*history_, r);
    const int width = record_number_width(listed_count_);
    std::string line = history_entry_line(r, e, width);
    line.replace(0, static_cast<std::size_t>(width) + 1,
                 ui::padded("DEL", static_cast<std::size_t>(width) + 1));
    ui::set_text_colour(ui::colour::white, true);
    write_line(kListTop + static_cast<int>(top - r), line);
    ui::set_text_colour(ui::colour::white, false);
    ui::high_intensity();
    // After the record number, and the answer after the question.
    const ui::Place question{kRecordField.column + width + 1, kRecordField.row, 0};
    constexpr std::string_view kQuestion = "(Y) ?";
    ui::write_at(question.column, question.row, kQuestion);
    bool yes = false;
    const ui::Place answer{question.column + static_cast<int>(kQuestion.size()) + 1, question.row,
                           1};
    if (!ask_yes_no(answer, yes)) return Ended::leave;
    if (!yes) {
      relist_page(top);
      return std::nullopt;
    }

    ui::clear_row_from(question.column - 1, question.row);
    ui::write_at(question.column, question.row, "deleting...");
    if (!delete_shown_entry(r, e)) {
      if (!history_) return Ended::lost;
      // Another copy changed the history since the page was listed: nothing was deleted.
      ui::bell();
      ui::clear_row_from(1, kTotalsRow);
      ui::write_at(1, kTotalsRow, "that entry has changed - hit any 'key' to list the page again");
      ui::wait_key();
      ui::clear_row_from(1, kTotalsRow);
      ui::write_label(kTotalsLabel.column, kTotalsLabel.row, kTotalsLabel.text);
      // The page keeps its distance from the newest entry, so that entries logged or deleted
      // before it leave the same entries on it.
      const long count = history_->count();
      relist_page(std::min(top + count - listed_count_, count - 1));
      listed_count_ = count;
      return std::nullopt;
    }
    history_ = data::try_open_history(user_);
    if (!history_) return Ended::lost;
    listed_count_ = history_->count();
    relist_page(top - 1);
    return std::nullopt;
  }

  // Record r goes and the master record is brought in step, only while r still holds the
  // entry `e` shown (entry_deletion.h). False when nothing was deleted; history_ is then the
  // file as it is now, or nothing when it no longer opens.
  bool delete_shown_entry(long r, const HistoryRecord& e) {
    history_.reset();
    if (scoring::delete_logged_entry(master_file_, user_, r, e, master_)) return true;
    history_ = data::try_open_history(user_);
    return false;
  }

  const data::PasswordRecord& login_;
  data::RecordFile& master_file_;
  const bool full_access_;
  int user_ = 0;
  MasterRecord master_;
  std::optional<data::RecordFile> history_;
  long listed_count_ = 0;  // records in the history file as the listing saw it
  long next_record_ = 0;
  int page_lines_ = 0;
  long page_top_ = 0;
};

}  // namespace

void run_history_viewer() {
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  data::RecordFile master_file = data::open_master_file();
  if (!Viewer(login, master_file).run()) ui::clear_screen();
}

}  // namespace kelv::history
