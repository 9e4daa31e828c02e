// BULLETINS: one screen of the maker's notices.
#pragma once

namespace kelv::maintenance {

void run_bulletins();

}  // namespace kelv::maintenance
