// The shared installation: kelv set-group-ID on a data folder only its group may enter. Tried
// as root inside a private mount namespace, with /etc, /var and /usr/local under overlays, so
// that the installation, the group and the accounts made for the test vanish with it.
#include "shell/shared_installation.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "data/users.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"
#include "version.h"

extern char** environ;

namespace kelv::shell {
namespace {

using testing::file_text;
using testing::output_of;
using testing::sh_quoted;
using testing::Tmux;

// ---- pieces that need no installation ------------------------------------------------------

TEST(SharedInstallation, TheEnvironmentKeepsOnlyWhatATerminalProgramNeeds) {
  struct Variable {
    const char* name;
    bool kept;
  };
  const Variable variables[] = {
      {"TERM", true},
      {"LANG", true},
      {"LC_ALL", true},
      {"LC_CTYPE", true},
      {"TZ", true},
      {"NO_COLOR", true},
      {"COLUMNS", true},
      {"LINES", true},
      {"HOME", false},
      {"TERMINFO", false},
      {"TERMINFO_DIRS", false},
      {"TERMCAP", false},
      {"LD_PRELOAD", false},
      {"LD_LIBRARY_PATH", false},
      {"PATH", false},
      {"TMPDIR", false},
      {"LOCPATH", false},
      {"TERMX", false},
  };
  // In a child: the test's own environment stays as it was.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::clearenv();
    for (const Variable& v : variables) ::setenv(v.name, "x=1", 1);
    clear_environment();
    int wrong = 0;
    for (const Variable& v : variables) {
      const char* value = std::getenv(v.name);
      if ((value != nullptr) != v.kept || (value != nullptr && std::string(value) != "x=1")) {
        std::fprintf(stderr, "%s %s\n", v.name, value != nullptr ? "kept" : "dropped");
        ++wrong;
      }
    }
    int count = 0;
    for (char** e = environ; *e != nullptr; ++e) ++count;
    std::_Exit(wrong == 0 && count == 8 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The configuration is read only when nobody but root can have written it.
TEST(SharedInstallation, TheConfigurationIsReadOnlyWhenItIsRootsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's files can only be made by root";
  testing::TempFolder folder;
  const std::string config = folder.file("kelv.conf");
  struct Case {
    const char* name;
    const char* text;
    unsigned mode;
    unsigned folder_mode;
    uid_t owner;
    const char* data;  // empty: refused
  };
  const Case cases[] = {
      {"root's", "# note\ndata=/var/lib/kelv\n", 0644, 0755, 0, "/var/lib/kelv"},
      {"no line end", "data=/srv/k", 0600, 0755, 0, "/srv/k"},
      {"writable by the group", "data=/var/lib/kelv\n", 0664, 0755, 0, ""},
      {"in a folder others may write", "data=/var/lib/kelv\n", 0644, 0777, 0, ""},
      {"someone else's", "data=/var/lib/kelv\n", 0644, 0755, 1, ""},
      {"a relative folder", "data=kelvdata\n", 0644, 0755, 0, ""},
      {"no data line", "group=kelv\n", 0644, 0755, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(config, std::ios::trunc) << c.text;
    ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(config.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folder_mode), 0);
    std::string error;
    EXPECT_EQ(read_data_folder(config, error), c.data);
    EXPECT_EQ(error.empty(), *c.data != '\0') << error;
  }
  ::chmod(folder.path().c_str(), 0700);
  std::filesystem::remove(config);
  ASSERT_EQ(::symlink("/etc/hostname", config.c_str()), 0);
  std::string error;
  EXPECT_EQ(read_data_folder(config, error), "");
  EXPECT_NE(error, "");
}

// ---- the installation, as root, in a namespace of its own ----------------------------------

constexpr const char* kData = "/var/lib/kelv";
constexpr const char* kKelv = "/usr/local/bin/kelv";
constexpr const char* kRefusal = "*** User Not Logged On With System Password ***";
const char* const kMembers[] = {"kelvtest1", "kelvtest2"};
const char* const kPasswords[] = {"Pine1", "Oak2"};

int run(const std::string& command) {
  return std::system(command.c_str());
}

// `command` run by sh as the member (uid, its own group, no other group).
std::string as_member(int m, const std::string& command) {
  return std::string("setpriv --reuid=") + kMembers[m] + " --regid=" + kMembers[m] +
         " --init-groups sh -c " + sh_quoted(command);
}

class SharedInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the shared installation is tried as root only";
    if (testing::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
    if (run("command -v setpriv useradd groupadd >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "setpriv, useradd or groupadd is missing";
    // Nothing mounted here reaches the machine's own view of its files.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(::mount("kelv-test", root_.path().c_str(), "tmpfs", 0, "mode=0755"), 0);
    mounted_.push_back(root_.path());
    for (const std::string dir : {"/etc", "/var", "/usr/local"}) {
      std::string name = dir;
      for (char& c : name) c = c == '/' ? '_' : c;
      const std::string upper = root_.file("upper" + name);
      const std::string work = root_.file("work" + name);
      std::filesystem::create_directories(upper);
      std::filesystem::create_directories(work);
      const std::string options = "lowerdir=" + dir + ",upperdir=" + upper + ",workdir=" + work;
      if (::mount("overlay", dir.c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "no overlay over " << dir;
      mounted_.push_back(dir);
    }
    ASSERT_EQ(run("echo Boss9 | " KELV_SOURCE_DIR
                  "/scripts/install-shared install --build " KELV_BINARY_DIR
                  " --prefix /usr/local --group kelv --data /var/lib/kelv "
                  ">/dev/null 2>&1"),
              0);
    for (int m = 0; m < 2; ++m) {
      ASSERT_EQ(run(std::string("useradd -M -U -s /bin/sh ") + kMembers[m]), 0);
      home_[m] = root_.file(std::string("home-") + kMembers[m]);
      std::filesystem::create_directory(home_[m]);
      ASSERT_EQ(run(std::string("chown ") + kMembers[m] + ":" + kMembers[m] + " " + home_[m]), 0);
      ::chmod(home_[m].c_str(), 0700);
    }
    add_users_and_require_passwords();
  }

  void TearDown() override {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
      ::umount2(it->c_str(), MNT_DETACH);
  }

  // Users 1 and 2 for the two members, passwords required; made as the person in charge would
  // (root stands in for a member of the group here).
  static void add_users_and_require_passwords() {
    data::Transaction change(kData);
    data::RecordFile master = data::open_master_file(kData);
    for (int m = 0; m < 2; ++m) {
      data::MasterRecord r = data::new_master_record(m + 1);
      r.personal_password = values::LStr<9>::from(kPasswords[m]);
      r.name = values::LStr<20>::from(std::string("Member ") + std::to_string(m + 1));
      r.sex = values::LStr<1>::from("f");
      data::save_user(master, m + 1, r, kData);
    }
    data::RecordFile pw = data::open_password_file(kData);
    data::PasswordRecord p = data::read_password_record(pw);
    p.require_passwords = values::LStr<1>::from("Y");
    data::write_password_record(pw, p);
    change.commit();
  }

  // Starts the installed kelv as member `m` in the member's folder, with `environment` before
  // it, and logs in with `id` and `password`; returns the pane once the menu or the refusal of
  // the password stands.
  std::string log_in(Tmux& tmux, int m, const std::string& id, const std::string& password,
                     const std::string& environment = "") {
    EXPECT_TRUE(tmux.start(
        home_[m], as_member(m, environment + kKelv) + "; echo kelv-exit=$?; exec sleep 600"));
    tmux.wait_for("user ID");
    tmux.run("send-keys -t kelv " + id + " Enter");
    tmux.wait_for("password");
    tmux.run("send-keys -t kelv -l " + password);
    tmux.run("send-keys -t kelv Enter");
    std::string pane;
    tmux.wait_until([&](const std::string& shown) {
      pane = shown;
      return shown.find("EXIT TO DOS") != std::string::npos ||
             shown.find("Invalid Password") != std::string::npos;
    });
    return pane;
  }

  // Types `text` and Enter, then waits for `then_shown`.
  static std::string type(const Tmux& tmux, const std::string& text,
                          const std::string& then_shown) {
    tmux.run("send-keys -t kelv -l " + sh_quoted(text));
    return key(tmux, "Enter", then_shown);
  }
  static std::string key(const Tmux& tmux, const std::string& name, const std::string& then_shown) {
    const std::string pane = tmux.press(name, then_shown);
    EXPECT_NE(pane.find(then_shown), std::string::npos) << "after " << name << ":\n" << pane;
    return pane;
  }
  static void escape(const Tmux& tmux, const std::string& gone) {
    tmux.run("send-keys -t kelv Escape");
    EXPECT_TRUE(tmux.wait_gone(gone)) << gone << " stayed:\n" << tmux.capture();
  }
  static void exit_kelv(const Tmux& tmux) {
    const std::string pane = key(tmux, "6", "kelv-exit=");
    EXPECT_NE(pane.find("kelv-exit=0"), std::string::npos) << pane;
  }

  testing::TempFolder root_;
  std::vector<std::string> mounted_;
  std::string home_[2];
};

TEST_F(SharedInstallationTest, TheFolderIsTheGroupsAndTheProgramIsSetGroupId) {
  struct stat st {};
  ASSERT_EQ(::stat(kData, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(st.st_uid, 0u);
  const gid_t group = st.st_gid;
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::stat((std::string(kData) + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group);
  }
  ASSERT_EQ(::stat(kKelv, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02755u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_NE(file_text("/etc/kelv.conf").find("data=/var/lib/kelv\n"), std::string::npos);
  // Everyone may ask for the version and the help.
  EXPECT_EQ(output_of(as_member(0, std::string(kKelv) + " --version")), "kelv " KELV_VERSION "\n");
  EXPECT_NE(output_of(as_member(0, std::string(kKelv) + " --help")).find("usage: kelv"),
            std::string::npos);
  // A member reaches the files only through kelv.
  for (const char* command :
       {"cat /var/lib/kelv/kelvpw.dat", "ls /var/lib/kelv", "cat /var/lib/kelv/hist002.dat",
        "echo x >>/var/lib/kelv/kelvmast.dat", "touch /var/lib/kelv/x"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(run(as_member(0, std::string(command) + " 2>/dev/null")), 0);
  }
  // Uninstalled, the programs and the configuration go; the data stay.
  ASSERT_EQ(run(KELV_SOURCE_DIR "/scripts/install-shared uninstall --prefix /usr/local >/dev/null"),
            0);
  EXPECT_FALSE(std::filesystem::exists(kKelv));
  EXPECT_FALSE(std::filesystem::exists("/usr/local/bin/kelvtool"));
  EXPECT_FALSE(std::filesystem::exists("/etc/kelv.conf"));
  EXPECT_TRUE(std::filesystem::exists(std::string(kData) + "/kelvpw.dat"));
}

// A member logs in with the own password only, logs for the own ID only, sees only the own
// history, and the reports land in the member's folder as the member's file.
TEST_F(SharedInstallationTest, AMemberWorksOnTheOwnDataOnly) {
  const std::string hist2_before = file_text(std::string(kData) + "/hist002.dat");
  Tmux tmux;
  // Another member's ID with the own password gets nowhere.
  std::string pane = log_in(tmux, 0, "2", kPasswords[0]);
  EXPECT_NE(pane.find("*** Invalid Password ***"), std::string::npos) << pane;
  escape(tmux, "password");
  tmux.wait_for("kelv-exit=");

  pane = log_in(tmux, 0, "1", kPasswords[0]);
  ASSERT_NE(pane.find("EXIT TO DOS"), std::string::npos) << pane;
  // The logging screen offers no user ID: the entry is the member's own.
  pane = key(tmux, "1", "Member 1");
  type(tmux, "011526", "01/15/26");
  type(tmux, "1", "walking/jogging/running");
  type(tmux, "30", "30.00");
  type(tmux, "2.5", "OK (Y) ?");
  key(tmux, "Enter", "AEROBIC CD                     (1..49");
  escape(tmux, "HIT 'ESC' KEY TO EXIT");
  tmux.wait_for("EXIT TO DOS");
  EXPECT_EQ(file_text(std::string(kData) + "/hist001.dat").size(), 2u * data::HistoryRecord::kSize);
  EXPECT_EQ(file_text(std::string(kData) + "/hist002.dat"), hist2_before);

  // The history viewer shows the own history, and asks for no other.
  pane = key(tmux, "2", "walk/jog/run");
  EXPECT_EQ(pane.find("Member 2"), std::string::npos) << pane;
  escape(tmux, "walk/jog/run");
  tmux.wait_for("EXIT TO DOS");

  // The rankings, across users, are refused.
  key(tmux, "3", "RANKINGS REPORT");
  pane = key(tmux, "2", kRefusal);
  EXPECT_NE(pane.find(kRefusal), std::string::npos) << pane;
  key(tmux, "Space", "RANKINGS REPORT");
  // The detail report goes into the member's own folder, as the member's file.
  key(tmux, "1", "REPORT DATE");
  key(tmux, "Enter", "REPORT DATE");
  key(tmux, "Enter", "REPORT DATE");
  type(tmux, "011626", "OK (Y) ?");  // January, the month the form offers first
  tmux.run("send-keys -t kelv Enter");
  EXPECT_TRUE(tmux.wait_gone("OK (Y) ?")) << tmux.capture();  // printed, the form is back
  escape(tmux, "REPORT DATE");
  tmux.wait_for("RANKINGS REPORT");
  escape(tmux, "RANKINGS REPORT");
  tmux.wait_for("EXIT TO DOS");
  exit_kelv(tmux);

  const std::string stream = home_[0] + "/kelvprn.txt";
  struct stat st {};
  ASSERT_EQ(::stat(stream.c_str(), &st), 0);
  struct stat home {};
  ASSERT_EQ(::stat(home_[0].c_str(), &home), 0);
  EXPECT_EQ(st.st_uid, home.st_uid);
  EXPECT_EQ(st.st_gid, home.st_gid) << "made with the group of the installation";
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_NE(file_text(stream).find("AEROBIC HISTORY DETAIL"), std::string::npos);
  EXPECT_NE(file_text(stream).find("Member 1"), std::string::npos) << file_text(stream);
  EXPECT_FALSE(std::filesystem::exists(std::string(kData) + "/kelvprn.txt"));
}

// A terminal description, a library path or a preload planted in the environment is not used.
// Each plant is shown to bite first: the build's own copy, without the group, on a copy of the
// data in the member's folder, is changed by it.
TEST_F(SharedInstallationTest, APlantedEnvironmentChangesNothing) {
  const std::string planted = root_.file("planted");
  std::filesystem::create_directories(planted + "/lib");
  // A description of the pane's terminal that cannot move the cursor: kelv refuses such a
  // terminal. A library that is no library: the loader stops at it. A preload that says so.
  std::ofstream(planted + "/plain.src")
      << "tmux-256color|screen|planted terminal,\n\tcols#80, lines#25,\n";
  ASSERT_EQ(run("tic -x -o " + planted + "/terminfo " + planted + "/plain.src 2>/dev/null"), 0);
  std::ofstream(planted + "/lib/libncursesw.so.6") << "not a library";
  std::ofstream(planted + "/preload.cpp") << "#include <fcntl.h>\n"
                                             "__attribute__((constructor)) static void planted() { "
                                             "open(\"planted-ran\", O_CREAT, 0644); }\n";
  const bool compiler = run("c++ -shared -fPIC -o " + planted + "/preload.so " + planted +
                            "/preload.cpp 2>/dev/null") == 0;
  std::filesystem::create_symlink(planted + "/terminfo", planted + "/.terminfo");
  ASSERT_EQ(run("chmod -R a+rX " + planted), 0);
  struct Plant {
    const char* name;
    std::string environment;
    const char* bites;  // what the plant makes the copy without the group show (or do)
  };
  std::vector<Plant> plants = {
      {"TERMINFO", "TERMINFO=" + planted + "/terminfo ", "cannot move the cursor"},
      {"TERMINFO_DIRS", "TERMINFO_DIRS=" + planted + "/terminfo ", "cannot move the cursor"},
      {"HOME/.terminfo", "HOME=" + planted + " ", "cannot move the cursor"},
      {"LD_LIBRARY_PATH", "LD_LIBRARY_PATH=" + planted + "/lib ", "error while loading"},
  };
  if (compiler) plants.push_back({"LD_PRELOAD", "LD_PRELOAD=" + planted + "/preload.so ", ""});
  const std::string control = home_[0] + "/control";
  const std::string plain_copy = root_.file("kelv-plain");
  std::filesystem::copy_file(KELV_BINARY_DIR "/bin/kelv", plain_copy);
  ASSERT_EQ(
      run("chmod 0755 " + plain_copy + " && mkdir " + control + " && cp " + kData + "/kelvpw.dat " +
          kData + "/kelvmast.dat " + control + " && chown -R " + kMembers[0] + " " + control),
      0);
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    Tmux control_tmux;
    const Tmux& tmux = control_tmux;
    // (A sanitizer build would refuse a preload before its own runtime.)
    ASSERT_TRUE(control_tmux.start(
        control,
        as_member(0, "env ASAN_OPTIONS=verify_asan_link_order=0 " + p.environment + plain_copy) +
            "; echo kelv-exit=$?; exec sleep 600",
        200, 25));
    // The preload leaves a file where it ran; the others change what the pane shows.
    std::string pane = tmux.wait_until([&](const std::string& shown) {
      return *p.bites == '\0' ? std::filesystem::exists(control + "/planted-ran")
                              : shown.find(p.bites) != std::string::npos;
    })
                           ? tmux.capture()
                           : "";
    EXPECT_NE(pane, "") << "the plant does nothing:\n" << tmux.capture();

    Tmux shared;
    pane = log_in(shared, 0, "1", kPasswords[0], "env " + p.environment);
    EXPECT_NE(pane.find("EXIT TO DOS"), std::string::npos) << pane;
    if (*p.bites != '\0') {
      EXPECT_EQ(pane.find(p.bites), std::string::npos) << pane;
    }
    exit_kelv(shared);
    EXPECT_FALSE(std::filesystem::exists(home_[0] + "/planted-ran"));
  }
}

// Ctrl-Z stops the program with the terminal restored and the group set aside; fg brings back
// both. A signal that ends it leaves the terminal as it was, and no core is written.
TEST_F(SharedInstallationTest, StopsAndSignalsRestoreTheTerminalWithoutTheGroup) {
  const std::string script = home_[0] + "/kelv.sh";
  std::ofstream(script) << "set -m\n"
                        << kKelv << "\n"
                        << "jobs -p >kelv.pid\n"
                        << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- "
                           "'-?(echo|icanon|icrnl)' | tr '\\n' ' '; echo modes-shown\n"
                        << "read go\n"
                        << "fg\n"
                        << "echo kelv-exit=$?\n"
                        << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- "
                           "'-?(echo|icanon|icrnl)' | tr '\\n' ' '; echo modes-shown\n"
                        << "exec sleep 600\n";
  ASSERT_EQ(run(std::string("chown ") + kMembers[0] + " " + script), 0);
  struct stat data {};
  ASSERT_EQ(::stat(kData, &data), 0);
  struct stat home {};
  ASSERT_EQ(::stat(home_[0].c_str(), &home), 0);
  // Real, effective, saved and file-system group of a process.
  const auto groups_of = [](const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("Gid:")) return line.substr(4);
    }
    return std::string();
  };
  const auto effective = [&](const std::string& pid) {
    std::istringstream in(groups_of(pid));
    unsigned real = 0;
    unsigned granted = 0;
    in >> real >> granted;
    return granted;
  };

  Tmux tmux;
  ASSERT_TRUE(tmux.start(home_[0], as_member(0, "sh kelv.sh")));
  tmux.wait_for("user ID");
  tmux.press("1 Enter", "password");
  tmux.run(std::string("send-keys -t kelv -l ") + kPasswords[0]);
  tmux.press("Enter", "EXIT TO DOS");
  tmux.run("send-keys -t kelv C-z");
  std::string pane = tmux.wait_for("modes-shown");
  EXPECT_NE(pane.find("icrnl icanon echo modes-shown"), std::string::npos) << pane;
  EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
  std::string pid = file_text(home_[0] + "/kelv.pid");
  pid.erase(pid.find_last_not_of("\n") + 1);
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(effective(pid), home.st_gid) << "stopped with the group: " << groups_of(pid);
  std::ifstream limits("/proc/" + pid + "/limits");
  const std::string limit_text((std::istreambuf_iterator<char>(limits)), {});
  EXPECT_NE(limit_text.find("Max core file size        0                    0"), std::string::npos)
      << limit_text;

  tmux.run("send-keys -t kelv Enter");  // the script's read, then fg
  pane = tmux.wait_for("EXIT TO DOS");
  EXPECT_NE(pane.find("MAIN MENU"), std::string::npos) << pane;
  EXPECT_EQ(effective(pid), data.st_gid) << "the group did not come back: " << groups_of(pid);
  // It still works on the data: the logging screen reads them.
  key(tmux, "1", "Member 1");
  escape(tmux, "HIT 'ESC' KEY TO EXIT");
  tmux.wait_for("EXIT TO DOS");
  ::kill(std::stoi(pid), SIGTERM);
  pane = tmux.wait_for("kelv-exit=");
  EXPECT_NE(pane.find("icrnl icanon echo modes-shown"), std::string::npos) << pane;
  EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(home_[0] + "/core"));
}

}  // namespace
}  // namespace kelv::shell
