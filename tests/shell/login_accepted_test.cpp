#include <gtest/gtest.h>

#include <string>

#include "shell/login.h"

namespace kelv::shell {
namespace {

using values::LStr;

struct JudgeCase {
  std::string system_password;
  int login_id;
  std::string typed;
  int record_user_id;  // user_id of the master record read for login_id
  std::string personal_password;
  bool accepted;
};

std::ostream& operator<<(std::ostream& os, const JudgeCase& c) {
  return os << "system='" << c.system_password << "' id=" << c.login_id << " typed='" << c.typed
            << "' record_id=" << c.record_user_id << " personal='" << c.personal_password << "'";
}

class LoginJudge : public testing::TestWithParam<JudgeCase> {};

TEST_P(LoginJudge, Decides) {
  const JudgeCase& c = GetParam();
  data::PasswordRecord login;
  login.system_password = LStr<9>::from(c.system_password);
  login.login_id = static_cast<std::int16_t>(c.login_id);
  login.login_password = LStr<9>::from(c.typed);
  data::MasterRecord user = blank_login_record();
  user.user_id = static_cast<std::int16_t>(c.record_user_id);
  user.personal_password = LStr<9>::from(c.personal_password);
  EXPECT_EQ(login_accepted(login, user), c.accepted);
}

TEST(LoginJudgeDeleted, ADeletedRecordOpensOnlyWithTheSystemPassword) {
  data::PasswordRecord login;
  login.system_password = LStr<9>::from("Boss9");
  login.login_id = 4;
  const data::MasterRecord deleted = data::deleted_master_record(4);
  login.login_password = LStr<9>::from(" ");
  EXPECT_FALSE(login_accepted(login, deleted));
  login.login_password = LStr<9>::from("Boss9");
  EXPECT_TRUE(login_accepted(login, deleted));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginJudge,
    testing::Values(
        // the person in charge: ID 0 and the blank record's one-space password
        JudgeCase{"Boss9", 0, "Boss9", 0, " ", true}, JudgeCase{"Boss9", 0, " ", 0, " ", false},
        JudgeCase{"Boss9", 0, "", 0, " ", false},
        // personal password, letter case counts
        JudgeCase{"Boss9", 3, "pine", 3, "pine", true},
        JudgeCase{"Boss9", 3, "Pine", 3, "pine", false},
        JudgeCase{"Boss9", 3, "boss9", 3, "pine", false},
        JudgeCase{"Boss9", 3, "pine ", 3, "pine", false},
        // the system password opens any user
        JudgeCase{"Boss9", 3, "Boss9", 3, "pine", true},
        // a record of another ID (a damaged or deleted slot) never matches its password
        JudgeCase{"Boss9", 3, "pine", 4, "pine", false},
        // empty passwords
        JudgeCase{"Boss9", 5, "", 5, "", true}, JudgeCase{"", 0, "", 0, " ", true},
        JudgeCase{"", 2, "", 2, "x", true}));

}  // namespace
}  // namespace kelv::shell
