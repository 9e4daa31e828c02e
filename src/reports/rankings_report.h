#pragma once

namespace kelv::reports {

void run_rankings_report();

}  // namespace kelv::reports
