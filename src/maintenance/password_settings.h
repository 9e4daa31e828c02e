#pragma once

namespace kelv::maintenance {

void run_password_settings();

}  // namespace kelv::maintenance
