#include "history/history_viewer.h"

namespace kelv::history {

void run_history_viewer() {}  // not built yet

}  // namespace kelv::history
