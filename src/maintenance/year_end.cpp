#include "maintenance/year_end.h"

namespace kelv::maintenance {

void run_year_end() {}  // not built yet

}  // namespace kelv::maintenance
