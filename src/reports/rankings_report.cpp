#include "reports/rankings_report.h"

namespace kelv::reports {

void run_rankings_report() {}  // not built yet

}  // namespace kelv::reports
