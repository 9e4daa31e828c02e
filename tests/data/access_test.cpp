/*
 * Builds password records from plain text and checks, row by row, when has_full_access grants full
 * access.
 */
#include "data/access.h"

#include <gtest/gtest.h>

namespace kelv::data {
namespace {

PasswordRecord record(std::string_view system, std::string_view login, std::string_view flag) {
  PasswordRecord r;
  r.system_password = values::LStr<9>::from(system);
  r.login_password = values::LStr<9>::from(login);
  r.require_passwords = values::LStr<1>::from(flag);
  return r;
}

// Full access comes from a flag other than Y or y, blank and empty included, or from a login
// password equal to the system one. Case and blanks count: BOSS does not match boss, nor a single
// blank an empty password.
TEST(Access, FullAccessByFlagAndPassword) {
  struct Case {
    std::string_view system, login, flag;
    bool full;
  } cases[] = {
      {"boss", "boss", "Y", true}, {"boss", "boss", "y", true}, {"boss", "BOSS", "Y", false},
      {"boss", "bos", "y", false}, {"boss", "x", "N", true},    {"boss", "x", "n", true},
      {"boss", "x", " ", true},    {"boss", "x", "", true},     {"", "", "Y", true},
      {"", " ", "Y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_full_access(record(c.system, c.login, c.flag)), c.full)
        << c.system << " / " << c.login << " / '" << c.flag << "'";
  }
}

}  // namespace
}  // namespace kelv::data
