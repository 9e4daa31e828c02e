#pragma once

#include <string>
#include <string_view>

#include "data/record_file.h"

namespace kelv::reports {

// The selection screen of the detail and summary reports; returns on Esc.
void run_detail_summary_report();
// The report kind the bar starts on: the last one chosen in this run of the program.
int& remembered_report_kind();

enum class ReportKind { detail = 1, summary = 2 };

constexpr int kWholeYear = 13;

// What a confirmed selection prints.
struct ReportSelection {
  ReportKind kind = ReportKind::detail;
  int month = 1;  // 1..12, or kWholeYear (detail only)
  int id_from = 0;
  int id_to = 0;
  std::string report_date_text;  // "MM/DD/YY"
};

// One print run to the toolkit's printer: users id_from..id_to of `master`, each whose history
// file in `dir` can be opened. Ends with a form feed line when a page was printed.
void print_report_run(const ReportSelection& selection, data::RecordFile& master,
                      std::string_view dir = {});

}  // namespace kelv::reports
