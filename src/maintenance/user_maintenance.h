#pragma once

namespace kelv::maintenance {

void run_user_maintenance();

}  // namespace kelv::maintenance
