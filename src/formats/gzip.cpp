/*
 * Opens a file as a stream of bytes, read as it is or inflated from gzip. The gzip source pulls
 * compressed blocks from a plain one, feeds them to zlib and passes on the output, so callers see
 * one continuous stream even when the file has several gzip members. For a non-empty buffer, a
 * return of 0 means the end and failures throw, which lets a caller loop until 0.
 */
#include "formats/gzip.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelv::formats {

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

class PlainFile : public ByteSource {
 public:
  explicit PlainFile(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    // After a throw here the destructor does not run, so fclose never gets a null pointer.
    if (!f_) throw DecodeError("cannot read: " + errno_text());
  }
  ~PlainFile() override { std::fclose(f_); }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    const std::size_t got = std::fread(to, 1, n, f_);
    if (got == 0 && std::ferror(f_)) throw DecodeError("cannot read: " + errno_text());
    return got;
  }

 private:
  std::FILE* f_;
};

class GzipFile : public ByteSource {
 public:
  explicit GzipFile(const std::string& path) : file_(path), in_(64 * 1024) {
    // Null allocator pointers make zlib use its own, and an avail_in of 0 makes the first read
    // fetch a block.
    std::memset(&z_, 0, sizeof z_);
    // 16 + MAX_WBITS: a gzip header and trailer, not a zlib one.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw DecodeError("zlib cannot start");
  }
  ~GzipFile() override { inflateEnd(&z_); }
  GzipFile(const GzipFile&) = delete;
  GzipFile& operator=(const GzipFile&) = delete;

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    z_.next_out = to;
    z_.avail_out = static_cast<uInt>(n);
    // An inflate call may use up input, such as a member's header, without giving output, and
    // returning 0 would mean the end. So this goes on until at least one byte is out.
    while (z_.avail_out == n) {
      if (z_.avail_in == 0) {
        if (!file_end_) {
          const std::size_t got = file_.read(in_.data(), in_.size());
          if (got == 0) file_end_ = true;
          z_.next_in = in_.data();
          z_.avail_in = static_cast<uInt>(got);
        }
        if (z_.avail_in == 0) {
          // Running out of input is a proper end only after a complete member.
          if (member_done_) return 0;
          throw DecodeError(started_ ? "the gzip stream is truncated" : "the gzip file is empty");
        }
      }
      if (member_done_ && (trailing_zeros_ || *z_.next_in == 0)) {
        // Zeros after the last member pad the file (gzip -d ignores them too); anything after
        // them is damage.
        while (z_.avail_in > 0 && *z_.next_in == 0) {
          ++z_.next_in;
          --z_.avail_in;
        }
        // Kept across blocks and reads, because the padding may go on in the next block.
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
        throw DecodeError("damaged gzip data");
      }
    }
    return n - z_.avail_out;
  }

 private:
  PlainFile file_;
  // zlib keeps a pointer into this buffer between reads, so it must not be resized.
  std::vector<std::uint8_t> in_;
  z_stream z_;
  bool file_end_ = false;
  bool started_ = false;
  bool member_done_ = false;
  bool trailing_zeros_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> open_file_bytes(const std::string& path, bool gzip) {
  if (gzip) return std::make_unique<GzipFile>(path);
  return std::make_unique<PlainFile>(path);
}

}  // namespace kelv::formats
