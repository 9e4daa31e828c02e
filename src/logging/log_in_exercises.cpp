#include "logging/log_in_exercises.h"

namespace kelv::logging {

void run_log_in_exercises() {}  // not built yet

}  // namespace kelv::logging
