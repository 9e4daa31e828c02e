/*
 * Answers two access questions from one login record; unless its flag is "Y" or "y", the passwords
 * are not compared.
 */
#include "data/access.h"

namespace kelv::data {

bool passwords_required(const PasswordRecord& record) {
  return record.require_passwords == "Y" || record.require_passwords == "y";
}

bool has_full_access(const PasswordRecord& record) {
  return !passwords_required(record) || record.login_password == record.system_password;
}

}  // namespace kelv::data
