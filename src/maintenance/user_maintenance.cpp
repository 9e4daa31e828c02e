#include "maintenance/user_maintenance.h"

namespace kelv::maintenance {

void run_user_maintenance() {}  // not built yet

}  // namespace kelv::maintenance
