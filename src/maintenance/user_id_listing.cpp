#include "maintenance/user_id_listing.h"

namespace kelv::maintenance {

void run_user_id_listing() {}  // not built yet

}  // namespace kelv::maintenance
