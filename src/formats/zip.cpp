/*
 * Opens zip archives from a file or from an entry of another archive, and streams their entries.
 * Both ways of opening end in the private constructor, which lists the files once and checks the
 * entry count and the packed sizes before a caller sees the archive. Entries are later found by
 * the index recorded then. Sizes in the list are the archive's own claims, so they serve to refuse
 * early, while the reading itself is bounded separately.
 */
#include "formats/zip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/gzip.h"

namespace kelv::formats {

namespace {

// Rounds down to whole MiB.
std::string mib(std::uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// Owns the open entry and closes it when destroyed, which has to happen before its archive goes.
class EntrySource : public ByteSource {
 public:
  explicit EntrySource(zip_file_t* f) : f_(f) {}
  ~EntrySource() override { zip_fclose(f_); }
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

  std::size_t read(std::uint8_t* to, std::size_t n) override {
    const zip_int64_t got = zip_fread(f_, to, n);
    // Negative means an error; 0 is the end of the entry and is passed on as such.
    if (got < 0) {
      throw DecodeError(std::string("damaged zip data (") +
                        zip_error_strerror(zip_file_get_error(f_)) + ")");
    }
    return static_cast<std::size_t>(got);
  }

 private:
  zip_file_t* f_;
};

}  // namespace

struct ZipArchive::Handle {
  zip_t* zip = nullptr;
  ~Handle() {
    // Closes without writing anything back, and frees the source that the archive took over.
    if (zip) zip_discard(zip);
  }
};

// `size` is what the packed sizes are held against: the file's length, or the number of bytes in
// memory.
ZipArchive::ZipArchive(std::unique_ptr<Handle> handle, std::vector<std::uint8_t> bytes,
                       std::uint64_t size)
    : bytes_(std::move(bytes)), handle_(std::move(handle)) {
  const zip_int64_t n = zip_get_num_entries(handle_->zip, 0);
  if (n < 0 || static_cast<std::uint64_t>(n) > limits::kZipEntries) {
    throw DecodeError("more than " + std::to_string(limits::kZipEntries) + " zip entries");
  }
  std::uint64_t packed = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, i, ZIP_FL_ENC_GUESS, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME)) {
      throw DecodeError("damaged zip archive (an entry without a name)");
    }
    const std::string name = st.name;
    const std::uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    packed += compressed;
    // Folders are left out after their packed bytes are counted; the files keep index `i`, so it
    // can differ from their position in entries_.
    if (!name.empty() && name.back() == '/') continue;
    entries_.push_back({name, i, (st.valid & ZIP_STAT_SIZE) ? st.size : 0, compressed});
  }
  // Every entry's packed bytes lie apart in a sound archive; more than the archive holds means
  // entries that share them, the way zip bombs multiply a little data.
  if (packed > size) {
    throw DecodeError("its entries claim " + std::to_string(packed) +
                      " packed bytes, the archive holds " + std::to_string(size) +
                      " (entries that overlap: a zip bomb)");
  }
}

ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::open(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Taken before the close, which may change errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw DecodeError("cannot read: " + why);
  }
  // From here on the stream owns `fd`: closing the stream closes it too.
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    throw DecodeError("cannot read: " + std::string(std::strerror(errno)));
  }
  zip_error_t error;
  zip_error_init(&error);
  // From offset 0 to the end of the file; the source now owns the stream.
  zip_source_t* source = zip_source_filep_create(f, 0, -1, &error);
  if (!source) {
    std::fclose(f);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw DecodeError("cannot read the zip archive: " + why);
  }
  auto handle = std::make_unique<Handle>();
  handle->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!handle->zip) {
    // A failed open leaves the source with the caller; after a successful one it belongs to the
    // archive and must not be freed here.
    zip_source_free(source);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw DecodeError("not a zip archive or a damaged one (" + why + ")");
  }
  zip_error_fini(&error);
  return std::unique_ptr<ZipArchive>(
      new ZipArchive(std::move(handle), {}, static_cast<std::uint64_t>(st.st_size)));
}

std::unique_ptr<ZipArchive> ZipArchive::open_inner(ZipArchive& outer, const ZipEntry& e) {
  if (e.size > limits::kInnerArchiveBytes) {
    throw DecodeError("a zip archive inside of " + std::to_string(e.size) +
                      " bytes unpacked; at most " + mib(limits::kInnerArchiveBytes) + " are read");
  }
  // The extra 1 MiB spares small archives that pack well: 10 MiB packed may declare up to 41 MiB,
  // 1 KiB still a little over 1 MiB.
  if (e.size > limits::kInnerArchiveRatio * e.compressed + (1u << 20)) {
    throw DecodeError("a zip archive inside that unpacks from " + std::to_string(e.compressed) +
                      " to " + std::to_string(e.size) + " bytes (a zip bomb)");
  }
  // Held as it comes, so that memory follows the bytes there are, not the size declared.
  std::vector<std::uint8_t> bytes;
  {
    zip_file_t* f = zip_fopen_index(outer.handle_->zip, e.index, 0);
    if (!f) {
      throw DecodeError("cannot read the zip entry (" +
                        std::string(zip_strerror(outer.handle_->zip)) + ")");
    }
    EntrySource in(f);
    constexpr std::size_t kBlock = 1 << 20;
    for (;;) {
      const std::size_t at = bytes.size();
      // Grown by a block, then cut to what was read, so the last round, which reads 0 bytes,
      // leaves the size as it was.
      bytes.resize(at + kBlock);
      const std::size_t got = in.read(bytes.data() + at, kBlock);
      bytes.resize(at + got);
      if (got == 0) break;
      // Checked after each block, so at most one block beyond the declared size is ever held.
      if (bytes.size() > e.size) {
        throw DecodeError("damaged zip data (the entry is larger than declared)");
      }
    }
  }
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the buffer here: the source only refers to `bytes`, which must stay
  // in place while the archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  auto handle = std::make_unique<Handle>();
  if (source) handle->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  // Covers a source that could not be created as well, since the handle then stays empty.
  if (!handle->zip) {
    if (source) zip_source_free(source);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw DecodeError("not a zip archive or a damaged one (" + why + ")");
  }
  zip_error_fini(&error);
  // Read before the move below, which may empty the vector before the other arguments are
  // evaluated. The move itself keeps the buffer's address, so the source stays valid.
  const std::uint64_t size = bytes.size();
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(handle), std::move(bytes), size));
}

std::unique_ptr<ByteSource> ZipArchive::open_entry(const ZipEntry& e) {
  if (e.size > limits::kDecodedBytes) {
    throw DecodeError("it unpacks to " + std::to_string(e.size) + " bytes; at most " +
                      mib(limits::kDecodedBytes) + " are read of one file");
  }
  zip_file_t* f = zip_fopen_index(handle_->zip, e.index, 0);
  if (!f) {
    throw DecodeError("cannot read the zip entry (" + std::string(zip_strerror(handle_->zip)) +
                      ")");
  }
  // An entry that declares no size is listed with 0 and passes the check above, so the stream gets
  // a bound of its own.
  return at_most(std::make_unique<EntrySource>(f), limits::kDecodedBytes);
}

}  // namespace kelv::formats
