/*
 * Builds a chain of byte sources over a regular file: a descriptor reader, an inflater when the
 * file is gzip, and a byte counter outermost. A read on the outer source pulls from the one inside
 * it, and a result of 0 means the end. Each wrapper owns its inner source, so destroying the
 * outermost one also closes the descriptor. Failures leave as exceptions, not as short reads.
 */
#include "formats/gzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kelv::formats {

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

class FdFile : public ByteSource {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override { ::close(fd_); }
  // A copy would close the same descriptor number a second time, perhaps after it was given to
  // another file.
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, to, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      // EINTR means a signal came before any byte was read, so the loop simply tries again.
      if (errno != EINTR) throw DecodeError("cannot read: " + errno_text());
    }
  }

 private:
  int fd_;
};

class GzipSource : public ByteSource {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> in) : file_(std::move(in)), in_(64 * 1024) {
    // Null allocator fields make zlib use its own allocator, and avail_in at 0 makes the first
    // read() fill the buffer.
    std::memset(&z_, 0, sizeof z_);
    // 16 + MAX_WBITS: a gzip header and trailer, not a zlib one.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw DecodeError("zlib cannot start");
  }
  ~GzipSource() override { inflateEnd(&z_); }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    z_.next_out = to;
    z_.avail_out = static_cast<uInt>(n);
    // Goes on until at least one byte comes out: a gzip header or an empty member yields none, and
    // returning 0 then would look like the end.
    while (z_.avail_out == n) {
      if (z_.avail_in == 0) {
        if (!file_end_) {
          const std::size_t got = file_->read(in_.data(), in_.size());
          if (got == 0) file_end_ = true;
          z_.next_in = in_.data();
          z_.avail_in = static_cast<uInt>(got);
        }
        if (z_.avail_in == 0) {
          if (member_done_ || !started_) return 0;  // no byte at all: an empty file
          throw DecodeError("the gzip stream is truncated");
        }
      }
      // A gzip member begins with 0x1f, so a zero here can only be padding. The flag lasts across
      // buffers, as the padding may be longer than one.
      if (member_done_ && (trailing_zeros_ || *z_.next_in == 0)) {
        // Zeros after the last member pad the file (gzip -d ignores them too); anything after
        // them is damage.
        while (z_.avail_in > 0 && *z_.next_in == 0) {
          ++z_.next_in;
          --z_.avail_in;
        }
        trailing_zeros_ = true;
        if (z_.avail_in == 0) continue;
        throw DecodeError("damaged gzip data (bytes after the padding at its end)");
      }
      if (member_done_) {
        // Another member follows the last one.
        if (inflateReset(&z_) != Z_OK) throw DecodeError("zlib cannot go on");
        member_done_ = false;
      }
      started_ = true;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        member_done_ = true;
      } else if (r == Z_DATA_ERROR || r == Z_NEED_DICT) {
        throw DecodeError(std::string("damaged gzip data (") + (z_.msg ? z_.msg : "bad data") +
                          ")");
      } else if (r == Z_MEM_ERROR) {
        throw DecodeError("out of memory inflating the gzip data");
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        // Z_BUF_ERROR is let through, as it says that no progress was possible, not that the data
        // is bad; the loop then fetches more input.
        throw DecodeError("damaged gzip data");
      }
    }
    return n - z_.avail_out;
  }

 private:
  std::unique_ptr<ByteSource> file_;
  std::vector<std::uint8_t> in_;
  z_stream z_;
  bool file_end_ = false;
  bool started_ = false;
  bool member_done_ = false;
  bool trailing_zeros_ = false;
};

class Limited : public ByteSource {
 public:
  Limited(std::unique_ptr<ByteSource> in, std::uint64_t most) : in_(std::move(in)), most_(most) {}
  std::size_t read(std::uint8_t* to, std::size_t n) override {
    const std::size_t got = in_->read(to, n);
    seen_ += got;
    // Exactly most_ bytes still pass; the next one throws. The shift turns bytes into MiB:
    // 268435456 >> 20 is 256.
    if (seen_ > most_) {
      throw LimitError("more than " + std::to_string(most_ >> 20) + " MiB of data in one file");
    }
    return got;
  }

 private:
  std::unique_ptr<ByteSource> in_;
  std::uint64_t most_;
  std::uint64_t seen_ = 0;
};

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

int open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from holding up the open, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw DecodeError("cannot read: " + errno_text());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The reason is taken before close(), which may change errno.
    const std::string why = errno_text();
    ::close(fd);
    throw DecodeError("cannot read: " + why);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw DecodeError(std::string("not a regular file (") + kind_of(st.st_mode) + ")");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::unique_ptr<ByteSource> file_bytes(int fd) {
  return std::make_unique<FdFile>(fd);
}

std::unique_ptr<ByteSource> gunzip(std::unique_ptr<ByteSource> in) {
  return std::make_unique<GzipSource>(std::move(in));
}

std::unique_ptr<ByteSource> at_most(std::unique_ptr<ByteSource> in, std::uint64_t most) {
  return std::make_unique<Limited>(std::move(in), most);
}

std::unique_ptr<ByteSource> open_file_bytes(const std::string& path, bool gzip) {
  std::unique_ptr<ByteSource> in = file_bytes(open_regular_file(path));
  if (gzip) in = gunzip(std::move(in));
  // The limit wraps the inflater, so it counts inflated bytes and a small file that expands
  // enormously is still stopped.
  return at_most(std::move(in), limits::kDecodedBytes);
}

}  // namespace kelv::formats
