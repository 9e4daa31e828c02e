/*
 * Holds one login per process and overlays it on password records passed by value.
 */
#include "data/session.h"

#include <optional>

namespace kelv::data {

namespace {
struct Login {
  std::int16_t id = 0;
  values::LStr<9> password;
};
// An empty optional, not ID 0, marks no login: 0 is the person in charge.
std::optional<Login> g_login;
}  // namespace

void set_session_login(std::int16_t id, const values::LStr<9>& password) {
  g_login = Login{id, password};
}

void clear_session_login() {
  g_login.reset();
}

PasswordRecord with_session_login(PasswordRecord file) {
  if (g_login) {
    file.login_id = g_login->id;
    file.login_password = g_login->password;
  }
  return file;
}

}  // namespace kelv::data
