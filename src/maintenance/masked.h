// What the maintenance screens show of a secret outside its field.
#pragma once

#include <string>
#include <string_view>

namespace kelv::maintenance {

// The mask character once per character, as a masked field shows it.
inline std::string masked(std::string_view secret) {
  return std::string(secret.size(), '\x0f');
}

}  // namespace kelv::maintenance
