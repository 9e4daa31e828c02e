// The login's one write, the typed ID and password stored as the last try, is a change like any
// other: failed, killed or losing power at any file call, it is all there or not at all. A
// failed one does not end the program: the rights come from the login typed, not from the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "support/change_harness.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"

namespace kelv::shell {
namespace {

using values::LStr;

TEST(LoginChange, StoringTheTryIsAllOrNothing) {
  testing::TempFolder folder{testing::Current::enter};
  {
    data::RecordFile pw =
        data::RecordFile::create(std::string(data::kPasswordFile), data::PasswordRecord::kSize);
    data::PasswordRecord r;
    r.system_password = LStr<9>::from("Boss9");
    r.login_id = 7;
    r.login_password = LStr<9>::from("old");
    r.require_passwords = LStr<1>::from("Y");
    const std::vector<std::uint8_t> record0(data::PasswordRecord::kSize, 0xa5);
    pw.write(0, record0.data());
    data::write_password_record(pw, r);
    data::RecordFile master =
        data::RecordFile::create(std::string(data::kMasterFile), data::MasterRecord::kSize);
    data::MasterRecord u = data::new_master_record(1);
    u.personal_password = LStr<9>::from("Pine");
    data::write_master(master, 1, u);
  }
  ui::MemoryPrinter printer;
  const kelv::testing::AllOrNothing login{
      .change =
          [&] {
            testing::RecordingConsole console(ui::script("1\rPine\r6"));
            ui::install(console, printer);
            try {
              run_start_up();
            } catch (const ProgramEnd&) {
            }
          },
      .fail_exit = 0};
  const kelv::testing::Folder after = login.expect(kelv::testing::folder_files("."));
  const data::PasswordRecord stored =
      data::decode_password(after.at("kelvpw.dat").data() + data::PasswordRecord::kSize);
  EXPECT_EQ(stored.login_id, 1);
  EXPECT_EQ(stored.login_password, "Pine");
  EXPECT_EQ(stored.system_password, "Boss9");
}

}  // namespace
}  // namespace kelv::shell
