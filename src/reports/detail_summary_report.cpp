#include "reports/detail_summary_report.h"

namespace kelv::reports {

void run_detail_summary_report() {}  // not built yet

}  // namespace kelv::reports
