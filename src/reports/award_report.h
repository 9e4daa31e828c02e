#pragma once

namespace kelv::reports {

void run_award_report();

}  // namespace kelv::reports
