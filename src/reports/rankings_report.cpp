#include "reports/rankings_report.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "reports/selection_form.h"
#include "scoring/ranked_total.h"
#include "ui/refusal_screen.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

struct CodeHeading {
  std::string_view name;
  std::string_view column_heading;  // followed by the name on the page
};

constexpr std::string_view kMiles = "RANK  NAME                 PASSWORD        MILES   ";
constexpr std::string_view kYards = "RANK  NAME                 PASSWORD        YARDS   ";
constexpr std::string_view kHoles = "RANK  NAME                 PASSWORD        HOLES   ";
constexpr std::string_view kArrows = "RANK  NAME                 PASSWORD       ARROWS   ";
constexpr std::string_view kGames = "RANK  NAME                 PASSWORD        GAMES   ";
constexpr std::string_view kRounds = "RANK  NAME                 PASSWORD       ROUNDS   ";
constexpr std::string_view kTargets = "RANK  NAME                 PASSWORD      TARGETS   ";
constexpr std::string_view kMinutes = "RANK  NAME                 PASSWORD      MINUTES   ";
constexpr std::string_view kPointsHeading =
    "RANK  NAME                 PASSWORD       POINTS   CALORIES   FITNESS LEVEL";
constexpr std::string_view kPointsName = "AEROBIC POINTS";

// Codes 1..49. Golf's holes live in its minutes array.
constexpr std::array<CodeHeading, 49> kHeadings = {{
    {"WALKING/JOGGING/RUNNING", kMiles},
    {"CYCLING- OUTDOORS", kMiles},
    {"SWIMMING", kYards},
    {"HOCKEY/LACROSSE", kMinutes},
    {"SOCCER", kMinutes},
    {"HANDBALL/SQUASH/RACQTBALL", kMinutes},
    {"BASKETBALL", kMinutes},
    {"STATIONARY RUNNING", kMinutes},
    {"STAT CYCLING- SCREW DOWN", kMinutes},
    {"STAT CYCLING- CALIBRATED", kMinutes},
    {"STAIR CLIMBING", kMinutes},
    {"ROPE SKIPPING", kMinutes},
    {"GOLF", kHoles},
    {"ROWING", kMinutes},
    {"TENNIS- SINGLES", kMinutes},
    {"TENNIS- DOUBLES", kMinutes},
    {"BADMINTON- SINGLES", kMinutes},
    {"BADMINTON- DOUBLES", kMinutes},
    {"SNOW SKIING- DOWNHILL", kMinutes},
    {"WATER SKIING", kMinutes},
    {"CROSS COUNTRY SKIING", kMinutes},
    {"SKATING- ICE/ROLLER", kMinutes},
    {"VOLLEYBALL", kMinutes},
    {"FENCING", kMinutes},
    {"FOOTBALL/RUGBY", kMinutes},
    {"WRESTLING", kMinutes},
    {"CALISTHENICS", kMinutes},
    {"TREADMILL", kMinutes},
    {"CIRCUIT WEIGHT TRAINING", kMinutes},
    {"CIRCUIT WGT TRAIN- SUPER", kMinutes},
    {"MINITRAMPOLINE", kMinutes},
    {"AEROBIC CLASSES/DANCING", kMinutes},
    {"AIR-DYNE ERGOMETER ARMS", kMinutes},
    {"AIR-DYNE ERGOMET ARMS/LEGS", kMinutes},
    {"ARCHERY", kArrows},
    {"BACK PACKING", kMinutes},
    {"BASEBALL/SOFTBALL", kMinutes},
    {"BOWLING", kGames},
    {"CANOE/KAYAK", kMiles},
    {"CLIMBING", kMinutes},
    {"HORSEBACK RIDING", kMinutes},
    {"GYMNASTICS", kMinutes},
    {"JUDO/KARATE/TAE KWON DO", kMinutes},
    {"ORIENTEERING", kMinutes},
    {"RIFLE", kRounds},
    {"SAILING", kMinutes},
    {"SCUBA/SKIN DIVING", kMinutes},
    {"SKEET/TRAP SHOOTING", kTargets},
    {"TABLE TENNIS", kMinutes},
}};

constexpr std::array<std::string_view, 17> kCodeList = {
    " 1 walking/jogging/running  18 badminton- doubles    35 archery",
    " 2 bicycling- outdoors      19 snow skiing downhill  36 back packing",
    " 3 swimming                 20 water skiing          37 baseball/softball",
    " 4 hockey/lacrosse          21 cross country skiing  38 bowling",
    " 5 soccer                   22 skating- ice/roller   39 canoe/kayak",
    " 6 hndball/squash/racqtbll  23 volleyball            40 climbing",
    " 7 basketball               24 fencing               41 horseback riding",
    " 8 stationary running       25 football/rugby        42 gymnastics",
    " 9 stat cycling- screw dwn  26 wrestling             43 judo/karate/tae kwon do",
    "10 stat cycling- calibratd  27 calisthenics          44 orienteering",
    "11 stair climbing           28 treadmill             45 rifle",
    "12 rope skipping            29 circuit wgt- trng     46 sailing",
    "13 golf                     30 circuit wgt- super    47 scuba/skin diving",
    "14 rowing                   31 minitrampoline        48 skeet/trap shooting",
    "15 tennis- singles          32 aerobic class/dance   49 table tennis",
    "16 tennis- doubles          33 Air-Dyne Ergomtr arms",
    "17 badminton- singles       34 Air-Dyne arms/legs    99 aerobic points",
};

constexpr int kHeaderLines = 5;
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

void draw_selection_screen() {
  ui::set_background(ui::standard_background());
  ui::clear_screen();
  std::vector<ui::Label> labels = {
      {30, 1, "KELVORAN PELTRANOVIX"},
      {29, 2, "PRINT AEROBIC RANKINGS"},
      {1, 3, "HIT 'ESC' KEY TO EXIT"},
      {kFilePlace.column, kFilePlace.row, kFileBar},
      {kMonthPlace.column, kMonthPlace.row, ui::kMonthBarOptions},
      {1, kCodePlace.row, "CODE SELECTION       (1..49,99)"},
      {1, kDatePlace.row, "REPORT DATE          (MMDDYY)"},
  };
  for (std::size_t i = 0; i < kCodeList.size(); ++i) {
    labels.push_back({1, kCodeListRow + static_cast<int>(i), kCodeList[i]});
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

std::string rank_line(long rank, const RankedFields& record, int code, values::Real6 value) {
  std::string line = values::format_int(rank, 4) + "  " + ui::padded(record.name.view(), 20) + " " +
                     kPasswordColumn + "    ";
  if (code != kPointsCode) return line + values::format_real(value.value(), 8, 1);
  return line + values::format_real(record.points.value(), 8, 1) + "   " +
         values::format_real(record.calories.value(), 8, 1) + "        " +
         std::to_string(record.fitness_level);
}

}  // namespace

bool is_ranking_code(int code) {
  return (code >= 1 && code <= data::kCodes) || code == kPointsCode;
}

std::string_view ranking_heading_name(int code) {
  if (code == kPointsCode) return kPointsName;
  return kHeadings.at(static_cast<std::size_t>(code - 1)).name;
}

std::string ranking_column_heading(int code) {
  if (code == kPointsCode) return std::string(kPointsHeading);
  return std::string(kHeadings.at(static_cast<std::size_t>(code - 1)).column_heading) +
         ui::padded(ranking_heading_name(code), kHeadingNameWidth);
}

values::Real6 rank_value(const data::MasterFields& record, int code, int month) {
  if (code == kPointsCode) return record.points(month);
  switch (scoring::ranked_total(code)) {
    case scoring::RankedTotal::real_amount:
      return record.real_amount(code, month);
    case scoring::RankedTotal::whole_amount:
      return values::Real6::from_double(record.whole_amount(code, month));
    case scoring::RankedTotal::minutes:
      break;
  }
  return values::Real6::from_double(record.minutes(code, month));
}

namespace {

// The heap's order: an entry "less" than another ranks above it, so the top is the entry that
// a better one pushes out.
struct RanksAbove {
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
    if (child + 1 < n && less(heap[child], heap[child + 1])) ++child;
    if (!less(entry, heap[child])) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = entry;
}

}  // namespace

int RankTable::insert(long record_number, values::Real6 value) {
  const double v = value.value();
  if (!(v > 0)) return -1;  // an empty entry holds 0
  if (in_rank_order_) std::make_heap(entries_.begin(), entries_.end(), RanksAbove{});
  in_rank_order_ = false;
  RankEntry entry{static_cast<std::int32_t>(record_number), value, inserted_++,
                  static_cast<std::int32_t>(entries_.size())};
  if (entries_.size() < kRankTableSize) {
    entries_.push_back(entry);
    std::push_heap(entries_.begin(), entries_.end(), RanksAbove{});
    return entry.slot;
  }
  // Full: the newcomer must beat the last entry; an equal value came earlier and stays.
  if (!(v > entries_.front().value.value())) return -1;
  entry.slot = entries_.front().slot;
  replace_top(entries_, entry);
  return entry.slot;
}

const std::vector<RankEntry>& RankTable::ranked() {
  if (!in_rank_order_) {
    std::sort_heap(entries_.begin(), entries_.end(), RanksAbove{});
    in_rank_order_ = true;
  }
  return entries_;
}

int insert_ranked(RankTable& table, long record_number, values::Real6 value) {
  return table.insert(record_number, value);
}

std::string padded_name(const data::MasterFields& record) {
  return ui::padded(record.name().view(), 20);
}

namespace {

data::MasterRecordReader open_chosen_file(int file_choice, int row) {
  // The columns of the bar's two words, and of the note after them.
  constexpr int kCurrentColumn = 1;
  constexpr int kReadInColumn = 21;
  constexpr int kNoteColumn = 35;
  if (file_choice == 2) {
    if (auto summary = data::try_open_summary_reader()) {
      ui::write_at(kReadInColumn, row, "READ IN FILE");
      return std::move(*summary);
    }
    ui::write_at(kCurrentColumn, row, "CURRENT FILE");
    ui::write_label(kReadInColumn, row, "READ IN FILE");
    ui::write_at(kNoteColumn, row, "kelvmast.sum file does not exist");
    return data::open_master_reader();
  }
  ui::write_at(kCurrentColumn, row, "CURRENT FILE");
  return data::open_master_reader();
}

}  // namespace

ui::FieldOutcome read_file_bar(const ui::Place& bar,
                               std::optional<data::MasterRecordReader>& file) {
  const ui::FieldOutcome outcome =
      ui::read_choice_bar(bar.column, bar.row, kFileBar, ui::remembered_file_choice());
  if (outcome == ui::FieldOutcome::next) {
    if (file) file->close();
    file = open_chosen_file(ui::remembered_file_choice(), bar.row);
  }
  return outcome;
}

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
    if (due || u == records) {
      ui::write_at(kCounterColumn, kConfirm.message_row, values::format_int(u, 4));
    }
    if (due) ui::show_screen_now();
    const int slot = insert_ranked(table, u, rank_value(record, code, month));
    if (slot < 0) continue;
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
  for (;;) {
    draw_selection_screen();
    if (!ui::run_form(steps)) {
      leave();
      return;
    }
  }
}

}  // namespace kelv::reports
