#pragma once

namespace kelv::maintenance {

void run_user_id_listing();

}  // namespace kelv::maintenance
