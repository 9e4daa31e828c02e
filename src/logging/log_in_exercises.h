#pragma once

namespace kelv::logging {

void run_log_in_exercises();

}  // namespace kelv::logging
