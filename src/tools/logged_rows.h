// Rows of an import or a deletion against the entries already logged: a row and an entry are
// equal when their user, date, code, time, amount and elevation are the same as stored. Each
// entry answers for one row only, so two equal rows in one file (two equal runs in a day) need
// two equal entries.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::tools {

// A row as its history record holds it.
using EntryBytes = std::array<std::uint8_t, data::HistoryRecord::kSize>;

// For each of a user's rows, the record number of the history entry equal to it, 0 for none.
// Equal rows take the latest equal entries, the last row the last entry: those an import of
// them would have placed.
std::vector<long> match_logged(data::RecordFile& history, const std::vector<EntryBytes>& rows);

// A row of an input: its line, and what it logs.
struct EntryRow {
  long line = 0;
  int user = 0;
  data::HistoryRecord entry;
};

// "user U, YYYY-MM-DD, code C (name), time T, amount A, elevation E", the values as stored.
std::string row_text(int user, const data::HistoryRecord& entry);

// The dry runs' lines: line,user_id,date,code,time,amount,elevation,points,calories.
std::string entry_csv_header();
std::string entry_csv_line(long line, int user, const data::HistoryRecord& entry);

// Each row in line order as "kelvtool CMD: NAME: line L: WHAT is logged already", then the
// way out; returns the exit code of a data error.
int refuse_logged(std::string_view command, std::string_view name, std::vector<EntryRow> rows,
                  std::ostream& err);

// The note on an entry whose year adds it to a month slot that holds another year: neither
// `today_year` (full) nor the year before. Empty when it needs none.
std::string other_year_note(const data::HistoryRecord& entry, int today_year);

// Today's full year by the system clock, as the notes take it.
int clock_year();

}  // namespace kelv::tools
