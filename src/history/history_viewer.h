#pragma once

namespace kelv::history {

void run_history_viewer();

}  // namespace kelv::history
