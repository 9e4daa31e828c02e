// The printed pages of the award report for one user: entry pages, the end block, and the
// award page or the shortfall page.
#pragma once

#include <string>

#include "award/award_sports.h"
#include "award/evaluation.h"
#include "data/record_file.h"
#include "values/date.h"

namespace kelv::reports {

// What the selection screen hands to the printing.
struct AwardRun {
  int sport = 1;  // 1..49, as the pick list numbers them
  values::Date start{};
  std::string report_date_text;  // MM/DD/YY
};

// One counted entry as logged, with the note of its credit rule. The note is printed whole, so
// SKEET-TRAP's 25-character note makes an 81-character line.
std::string award_entry_line(const award::CreditedEntry& entry);
// The line between the two rules of "=" that closes a user's entries.
std::string award_totals_line(const award::AwardSport& sport, const award::Evaluation& sums);

// Prints every page of one user, each page numbered from 1, the last one ending in a form feed
// line. Prints nothing when the user's history file cannot be opened.
void print_award_user(data::RecordFile& master, int user, const AwardRun& run);

}  // namespace kelv::reports
