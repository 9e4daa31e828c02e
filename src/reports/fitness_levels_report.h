#pragma once

namespace kelv::reports {

void run_fitness_levels_report();

}  // namespace kelv::reports
