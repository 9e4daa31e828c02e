// Two copies of the real program on one folder, each on a terminal of its own: the rights of
// each come from its own login, whatever the other typed since.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "data/records.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace kelv::shell {
namespace {

using testing::Tmux;
using testing::tmux_missing;

constexpr const char* kRefusal = "*** User Not Logged On With System Password ***";

// Passwords required, the system password Boss9, the last login 7/"old" (no such user), one
// user with the personal password Pine.
void write_folder(const std::string& dir) {
  data::PasswordRecord pw;
  pw.system_password = values::LStr<9>::from("Boss9");
  pw.login_id = 7;
  pw.login_password = values::LStr<9>::from("old");
  pw.require_passwords = values::LStr<1>::from("Y");
  std::string bytes(2 * data::PasswordRecord::kSize, '\0');
  data::encode(pw, reinterpret_cast<std::uint8_t*>(bytes.data() + data::PasswordRecord::kSize));
  std::ofstream(dir + "/kelvpw.dat", std::ios::binary)
      .write(bytes.data(), std::streamsize(bytes.size()));
  data::MasterRecord user = data::new_master_record(1);
  user.personal_password = values::LStr<9>::from("Pine");
  user.name = values::LStr<20>::from("Member One");
  std::string master(data::MasterRecord::kSize, '\0');
  data::encode(user, reinterpret_cast<std::uint8_t*>(master.data()));
  std::ofstream(dir + "/kelvmast.dat", std::ios::binary)
      .write(master.data(), std::streamsize(master.size()));
}

// Starts `command` (kelv by default) in `dir` and logs in; the main menu stands afterwards.
void log_in(Tmux& tmux, const std::string& dir, const char* id, const char* password,
            const std::string& command = KELV_BINARY_DIR "/bin/kelv") {
  ASSERT_TRUE(tmux.start(dir, command + "; echo kelv-exit=$?; exec sleep 600"));
  tmux.wait_for("user ID");
  tmux.run(std::string("send-keys -t kelv ") + id + " Enter");
  tmux.wait_for("password");
  tmux.run(std::string("send-keys -t kelv -l ") + password);
  const std::string menu = tmux.press("Enter", "EXIT TO DOS");
  ASSERT_NE(menu.find("MAIN MENU"), std::string::npos) << menu;
}

void leave(Tmux& tmux) {
  const std::string after = tmux.press("Escape", "kelv-exit=");
  EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
}

TEST(TwoCopies, EachWindowKeepsTheRightsOfItsOwnLogin) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  testing::TempFolder folder;
  write_folder(folder.path());
  Tmux member;
  Tmux boss;

  // The system password logs in elsewhere after the member: the member stays a member.
  log_in(member, folder.path(), "1", "Pine");
  log_in(boss, folder.path(), "0", "Boss9");
  member.press("5", "RETURN TO MAIN MENU");
  EXPECT_NE(member.press("2", kRefusal).find(kRefusal), std::string::npos);
  member.run("send-keys -t kelv Space");
  member.wait_gone(kRefusal);
  member.press("Escape", "EXIT TO DOS");
  leave(member);

  // A member logs in elsewhere after the system password: its window keeps full access.
  log_in(member, folder.path(), "1", "Pine");
  boss.press("3", "RANKINGS REPORT");
  const std::string form = boss.press("2", "PRINT AEROBIC RANKINGS");
  EXPECT_EQ(form.find(kRefusal), std::string::npos) << form;
  boss.press("Escape", "RETURN TO MAIN MENU");
  boss.press("Escape", "EXIT TO DOS");
  leave(boss);
  leave(member);
  // The file holds the last login typed anywhere, as before.
  const std::string stored = testing::file_text(folder.file("kelvpw.dat"));
  const data::PasswordRecord last = data::decode_password(
      reinterpret_cast<const std::uint8_t*>(stored.data() + data::PasswordRecord::kSize));
  EXPECT_EQ(last.login_id, 1);
  EXPECT_EQ(last.login_password, "Pine");
}

// On a disk with no room left the login's record is not written; the person gets in with the
// login typed, and the status line says why.
TEST(TwoCopies, ALoginOnAFullDiskGetsIn) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk of its own needs root (a tmpfs mount)";
  if (std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here (unshare -m)";
  testing::TempFolder folder;
  write_folder(folder.path());
  const std::string before = testing::file_text(folder.file("kelvpw.dat"));
  // A small disk of its own, filled up, in a mount namespace that ends with the program.
  const std::string command =
      "mkdir -p disk && unshare -m sh -c 'mount -t tmpfs -o size=64k kelv-full disk && "
      "cp kelvpw.dat kelvmast.dat disk/ && cd disk && "
      "{ dd if=/dev/zero of=filler bs=4k 2>/dev/null; true; } && " KELV_BINARY_DIR
      "/bin/kelv; code=$?; cp kelvpw.dat ../kelvpw.after; exit $code'";
  Tmux tmux;
  log_in(tmux, folder.path(), "1", "Pine", command);
  const std::string menu = tmux.capture();
  EXPECT_NE(menu.find("login not stored: kelv.jnl: "), std::string::npos) << menu;
  EXPECT_NE(menu.find("No space left on device"), std::string::npos) << menu;
  // User maintenance opens the own record: user 1's, as typed, not the file's 7.
  tmux.press("5", "RETURN TO MAIN MENU");
  const std::string screen = tmux.press("1", "Member One");
  EXPECT_EQ(screen.find(kRefusal), std::string::npos) << screen;
  tmux.press("Escape", "RETURN TO MAIN MENU");
  tmux.press("Escape", "EXIT TO DOS");
  leave(tmux);
  EXPECT_EQ(testing::file_text(folder.file("kelvpw.after")), before);
}

}  // namespace
}  // namespace kelv::shell
