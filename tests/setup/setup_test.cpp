// The set-up of a fresh machine: scripts/install-deps and the configure steps of the Makefile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelv::setup {
namespace {

using kelv::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kSource = KELV_SOURCE_DIR;

struct Ran {
  int status;  // the exit code, or -1 when it did not exit
  std::string output;
};

// Both output streams together. The test's own make must not hand its job server down.
Ran run(const std::string& command) {
  Ran r{-1, {}};
  const std::string line = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " + command + " 2>&1";
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int s = pclose(pipe);
    if (WIFEXITED(s)) r.status = WEXITSTATUS(s);
  }
  return r;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The words of the first `...` after `label` in the README, wherever its lines break.
std::vector<std::string> readme_list(const std::string& label) {
  std::string readme;
  for (const std::string& w : words(text_of(kSource + "/README.md"))) readme += w + ' ';
  const std::size_t at = readme.find(label);
  if (at == std::string::npos) return {"(no " + label + " in the README)"};
  const std::size_t open = readme.find('`', at);
  const std::size_t close = readme.find('`', open + 1);
  return words(readme.substr(open + 1, close - open - 1));
}

TEST(InstallDeps, ThePackageListsAreTheReadmes) {
  const Ran build = run("'" + kSource + "/scripts/install-deps' --list build");
  const Ran test = run("'" + kSource + "/scripts/install-deps' --list test");
  ASSERT_EQ(build.status, 0) << build.output;
  ASSERT_EQ(test.status, 0) << test.output;
  EXPECT_EQ(words(build.output), readme_list("Debian packages for building and running:"));
  EXPECT_EQ(words(test.output), readme_list("for the tests and benchmarks, also:"));
}

// dpkg, apt-get and id stand-ins: MISSING lists the packages dpkg does not know, FAKE_UID is
// the user, and apt-get only writes down how it was called.
class FakeSystem {
 public:
  FakeSystem() {
    write("dpkg",
          "#!/bin/sh\n"
          "for p in $MISSING; do [ \"$p\" = \"$2\" ] && exit 1; done\n"
          "exit 0\n");
    write("apt-get", "#!/bin/sh\necho \"apt-get $*\" >> \"$APT_LOG\"\n");
    write("id", "#!/bin/sh\necho \"$FAKE_UID\"\n");
  }
  Ran install(const std::string& missing, int uid, const std::string& sets) const {
    return run("env PATH='" + bin_.path() + "':\"$PATH\" MISSING='" + missing +
               "' FAKE_UID=" + std::to_string(uid) + " APT_LOG='" + log() + "' '" + kSource +
               "/scripts/install-deps' " + sets);
  }
  std::string apt_calls() const { return text_of(log()); }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(bin_.file(name)) << text;
    std::filesystem::permissions(bin_.file(name), std::filesystem::perms::owner_all);
  }
  std::string log() const { return bin_.file("apt.log"); }
  TempFolder bin_;
};

TEST(InstallDeps, InstallsOnlyWhatIsMissingAndOnlyAsRoot) {
  struct Case {
    const char* missing;
    int uid;
    const char* sets;
    int status;
    const char* output;  // expected in the output; "" for none at all
    const char* apt;     // the apt-get calls
  };
  const Case cases[] = {
      {"", 1000, "build test", 0, "", ""},
      {"tmux libgtest-dev", 1000, "build", 0, "", ""},  // what the tests need only
      {"tmux libgtest-dev", 1000, "build test", 1,
       "run as root:\n  apt-get install libgtest-dev tmux\n", ""},
      {"pkg-config tmux", 1000, "", 1, "  apt-get install pkg-config tmux\n", ""},  // both sets
      {"pkg-config", 0, "build", 0, "installing pkg-config",
       "apt-get update -q\napt-get install -y -q pkg-config\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.missing) + " / uid " + std::to_string(c.uid) + " / " + c.sets);
    FakeSystem system;
    const Ran r = system.install(c.missing, c.uid, c.sets);
    EXPECT_EQ(r.status, c.status) << r.output;
    if (*c.output == '\0') {
      EXPECT_EQ(r.output, "");
    } else {
      EXPECT_THAT(r.output, HasSubstr(c.output));
    }
    EXPECT_EQ(system.apt_calls(), c.apt);
  }
  FakeSystem system;
  EXPECT_EQ(system.install("", 1000, "tests").status, 2);
}

// A configure that fails (a package missing) is finished by the same command once the package
// is there, without make clean; make run's configure needs no GoogleTest.
TEST(Configure, AFailedConfigureIsFinishedByTheNextOne) {
  TempFolder build;
  const std::string make = "make -s -C '" + kSource + "' PLAIN='" + build.path() + "' ";

  // cairo missing: pkg-config finds nothing.
  Ran r = run("env PKG_CONFIG_LIBDIR=/nonexistent " + make + "configure-tools");
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("cairo"));
  r = run(make + "configure-tools");
  ASSERT_EQ(r.status, 0) << r.output;
  r = run("cmake --build '" + build.path() + "' --target help");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("kelvtool"));
  EXPECT_THAT(r.output, Not(HasSubstr("data_tests")));

  // GoogleTest missing: the tests' configure says which packages, the next run goes on.
  r = run(make + "configure CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("libgtest-dev"));
  r = run(make + "configure CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF");
  ASSERT_EQ(r.status, 0) << r.output;
  r = run("cmake --build '" + build.path() + "' --target help");
  EXPECT_THAT(r.output, HasSubstr("data_tests"));
}

}  // namespace
}  // namespace kelv::setup
