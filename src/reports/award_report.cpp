#include "reports/award_report.h"

namespace kelv::reports {

void run_award_report() {}  // not built yet

}  // namespace kelv::reports
