#include "reports/fitness_levels_report.h"

namespace kelv::reports {

void run_fitness_levels_report() {}  // not built yet

}  // namespace kelv::reports
