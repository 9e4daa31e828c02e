#include "maintenance/password_settings.h"

namespace kelv::maintenance {

void run_password_settings() {}  // not built yet

}  // namespace kelv::maintenance
