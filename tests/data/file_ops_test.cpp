// The power-loss mode of the fault seam is the model of the disk that the all-or-nothing tests
// trust: what it keeps and what it drops is checked here against the rules it stands for.
#include "data/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/fault_model.h"
#include "support/temp_folder.h"

namespace kelv::data {
namespace {

using kelv::testing::FolderModes;
using kelv::testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// The parentheses matter: braces would ask for a list of the two elements n and v.
Bytes filled(std::size_t n, std::uint8_t v) {
  return Bytes(n, v);
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The calls of one case, made through the seam on the folder `dir`.
struct Calls {
  std::string dir;

  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Opened directly, not through the seam, so it does not count as one of its calls; without
  // O_CREAT or O_TRUNC it changes nothing in the folder.
  int open(const std::string& name) const { return ::open(path(name).c_str(), O_RDWR | O_CLOEXEC); }
  int create(const std::string& name) const {
    return file_ops::open_create(path(name).c_str(), O_RDWR | O_EXCL | O_CLOEXEC, 0640);
  }
  // Returns void because ASSERT_EQ leaves the function with a plain return.
  static void write(int fd, const Bytes& b, off_t at) {
    ASSERT_EQ(file_ops::pwrite(fd, b.data(), b.size(), at), static_cast<ssize_t>(b.size()));
  }
  void sync_folder() const {
    // A directory can only be opened for reading; fsync on that descriptor is what makes the names
    // in it durable, apart from the files' data.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(file_ops::fsync(fd), 0);
    ::close(fd);
  }
};

// The expected map is the whole folder, so a file that should be gone fails the case just as a
// missing one does.
struct Case {
  const char* name;
  std::function<void(const Calls&)> calls;
  // What the disk holds after the power loss, from a.dat = 2000 bytes of 1 (mode 0600).
  std::map<std::string, Bytes> expected;
};

TEST(PowerLoss, KeepsWhatWasFlushedAndDropsOrTearsTheRest) {
  const Bytes a = filled(2000, 1);
  const Case cases[] = {
      {"a write not flushed is lost",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         // This is the last write, but it ends at 10 and the boundary below that is 0, so tearing
         // leaves nothing of it.
         c.write(fd, filled(10, 2), 0);
       },
       {{"a.dat", a}}},
      {"a flushed write stays",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         c.write(fd, filled(10, 2), 0);
         ASSERT_EQ(file_ops::fsync(fd), 0);
       },
       {{"a.dat", joined({filled(10, 2), filled(1990, 1)})}}},
      {"the last write is torn at its last 512-byte boundary, earlier ones lost whole",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         c.write(fd, filled(300, 3), 1700);  // grows the file to 2000 + 0
         // What stays is 100 old bytes, 1436 new ones (100..1535) and 464 old ones, 2000 in all;
         // the earlier write at 1700 leaves no trace.
         c.write(fd, filled(1500, 2), 100);  // ends at 1600: 1536..1599 lost
       },
       {{"a.dat", joined({filled(100, 1), filled(1436, 2), filled(464, 1)})}}},
      {"a write past the end is torn and the size follows",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         c.write(fd, filled(100, 4), 2000);  // 2048 is inside: 2000..2047 reached the disk
       },
       {{"a.dat", joined({a, filled(48, 4)})}}},
      {"a truncation not flushed is undone",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         // The undo has to bring back the 1990 bytes cut off, not just the old length.
         ASSERT_EQ(file_ops::ftruncate(fd, 10), 0);
       },
       {{"a.dat", a}}},
      {"a file created, written and flushed is lost without the folder's flush",
       [](const Calls& c) {
         const int fd = c.create("b.dat");
         c.write(fd, filled(10, 5), 0);
         // Flushes the data of b.dat but not its name, which belongs to the folder.
         ASSERT_EQ(file_ops::fsync(fd), 0);
       },
       {{"a.dat", a}}},
      {"with the folder flushed it stays, its data only when flushed too",
       [](const Calls& c) {
         const int b = c.create("b.dat");
         const int d = c.create("d.dat");
         // Comes after both creations, so both names last; the writes follow it, and only b.dat
         // gets an fsync of its own. The 10 bytes of d.dat end short of 512, which leaves it there
         // but empty.
         c.sync_folder();
         c.write(b, filled(10, 5), 0);
         ASSERT_EQ(file_ops::fsync(b), 0);
         c.write(d, filled(10, 6), 0);
       },
       {{"a.dat", a}, {"b.dat", filled(10, 5)}, {"d.dat", {}}}},
      {"an erasure not flushed is undone",
       [](const Calls& c) { ASSERT_EQ(file_ops::unlink(c.path("a.dat").c_str()), 0); },
       {{"a.dat", a}}},
      {"a rename over a file is undone, both files back",
       [](const Calls& c) {
         const int fd = c.create("t.tmp");
         c.write(fd, filled(20, 7), 0);
         ASSERT_EQ(file_ops::fsync(fd), 0);
         // Neither the creation of t.tmp nor the rename was followed by a folder flush, so a.dat
         // has its old bytes again and no t.tmp remains, although its data was flushed.
         ASSERT_EQ(file_ops::rename(c.path("t.tmp").c_str(), c.path("a.dat").c_str()), 0);
       },
       {{"a.dat", a}}},
      {"an erased file's writes before the erasure are undone in it",
       [](const Calls& c) {
         const int fd = c.open("a.dat");
         c.write(fd, filled(10, 2), 0);
         // Undoing the erasure alone would bring back a file that starts with ten 2s; the
         // unflushed write before it has to be undone too.
         ASSERT_EQ(file_ops::unlink(c.path("a.dat").c_str()), 0);
       },
       {{"a.dat", a}}},
      {"syncfs makes everything durable",
       [](const Calls& c) {
         const int fd = c.create("b.dat");
         c.write(fd, filled(10, 5), 0);
         const int a_fd = c.open("a.dat");
         ASSERT_EQ(file_ops::ftruncate(a_fd, 10), 0);
         // Called on b.dat's descriptor, yet it also covers the truncation made through a_fd and
         // the new name b.dat, with no folder flush.
         ASSERT_EQ(file_ops::syncfs(fd), 0);
       },
       {{"a.dat", filled(10, 1)}, {"b.dat", filled(10, 5)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder dir;
    // Written before the fault is armed and outside the child, so these bytes are the starting
    // state that a loss falls back to.
    kelv::testing::write_bytes(dir.file("a.dat"), a);
    ::chmod(dir.file("a.dat").c_str(), 0600);
    // The armed fault lives in the child's memory and ends with it, so no case can affect the
    // next.
    ASSERT_EQ(kelv::testing::in_child([&] {
                // Call number 0 picks no call to stop at: the whole case runs, and the power goes
                // at lose_power below.
                file_ops::arm(0, file_ops::Fault::power_loss);
                k.calls(Calls{dir.path()});
                file_ops::lose_power(0);
              }),
              0);
    EXPECT_EQ(kelv::testing::folder_files(dir.path()), k.expected);
    // A file put back keeps its mode.
    EXPECT_EQ(kelv::testing::folder_state(dir.path()).at("a.dat").mode, 0600u);
  }
}

// The power goes at a call as a crash would end the process there: the call is not made.
TEST(PowerLoss, AtACallTheCallIsNotMade) {
  TempFolder dir;
  kelv::testing::write_bytes(dir.file("a.dat"), filled(100, 1));
  EXPECT_EQ(kelv::testing::in_child([&] {
              // The seam's calls here are pwrite, fsync and pwrite, so the third is the write at
              // 50; the plain ::open is not counted. Status 77 tells the loss from a body that
              // returned, which would give 0.
              file_ops::arm(3, file_ops::Fault::power_loss, 77);
              const int fd = ::open(dir.file("a.dat").c_str(), O_RDWR | O_CLOEXEC);
              const Bytes two = filled(10, 2);
              file_ops::pwrite(fd, two.data(), two.size(), 0);
              // Makes the first write durable before the power goes, so its ten 2s are expected in
              // the file.
              file_ops::fsync(fd);
              file_ops::pwrite(fd, two.data(), two.size(), 50);
            }),
            77);
  EXPECT_EQ(kelv::testing::read_bytes(dir.file("a.dat")), joined({filled(10, 2), filled(90, 1)}));
}

}  // namespace
}  // namespace kelv::data
