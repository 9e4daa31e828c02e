#pragma once

namespace kelv::reports {

void run_detail_summary_report();

}  // namespace kelv::reports
