#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/summary_file.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/real6.h"

namespace kelv::reports {

void run_rankings_report();

// Catalogue codes rank one exercise's monthly total, code 99 the month's aerobic points.
constexpr int kPointsCode = 99;
bool is_ranking_code(int code);
// The heading name of a ranking code, as printed before its padding to 26.
std::string ranking_heading_name(int code);
// The column heading line of a ranking code, its heading name included.
std::string ranking_column_heading(int code);

// The quantity a record is ranked by for `month` 1..12; whole-number totals become reals.
values::Real6 rank_value(const data::MasterFields& record, int code, int month);

constexpr std::size_t kRankTableSize = 5000;

struct RankEntry {
  // The record's position in the file read, 1-based. Wider than the file's 16-bit integers: a
  // summary file may hold more records than they count.
  std::int32_t record_number = 0;
  values::Real6 value;
  std::int64_t order = 0;  // of insertion: the tie-break
  // 0..kRankTableSize - 1, for what the caller keeps beside the entry: a newcomer takes over
  // the slot of the entry it pushes out.
  std::int32_t slot = 0;
};

// The best kRankTableSize insertions, in the order the ranking prints them. Entries that hold
// nothing are simply not there: a value of 0 or less never enters. While records go in, the
// table is kept as a heap with its worst entry on top, so that an insertion costs a few steps
// instead of a shift of thousands of entries; ranked() puts it in rank order once at the end.
// The result is the one a table kept in descending order all along would give.
class RankTable {
 public:
  // The slot of the new entry, or -1 when it is not ranked.
  int insert(long record_number, values::Real6 value);
  // Rank k is element k - 1: highest value first, equal values in the order inserted.
  const std::vector<RankEntry>& ranked();

 private:
  std::vector<RankEntry> entries_;
  std::int64_t inserted_ = 0;
  bool in_rank_order_ = true;
};

// Places (record_number, value) after every entry of a value at least as high, dropping the
// last entry of a full table; a value that beats no entry (an empty one holds 0) is not ranked.
// Returns the entry's slot, or -1 when it is not ranked.
int insert_ranked(RankTable& table, long record_number, values::Real6 value);

// One print run over the open file: sorts with the progress on row 24, prints every page and
// the closing form feed line.
void print_rankings(data::MasterRecordReader& file, int code, int month,
                    const std::string& report_date_text);

}  // namespace kelv::reports
