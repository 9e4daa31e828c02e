#pragma once

#include <string>

#include "data/summary_file.h"

namespace kelv::reports {

void run_fitness_levels_report();

// One print run over the open file for `month` 1..12: every level's pages and the closing
// form feed line.
void print_fitness_levels(data::MasterRecordReader& file, int month,
                          const std::string& report_date_text);

}  // namespace kelv::reports
