#pragma once

namespace kelv::maintenance {

void run_year_end();

}  // namespace kelv::maintenance
