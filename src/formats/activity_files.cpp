/*
 * Finds the activity files behind a list of paths, decodes them and hands each result to a
 * callback as soon as it is ready. A walker sorts paths and archive entries by the kind their
 * names show, goes down into folders and zips, and reads the activities.csv files of a folder or
 * archive before its activities, so that each can be given its row. A DecodeError becomes the
 * damage text of one result, and the walk goes on with the next file.
 */
#include "formats/activity_files.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "formats/fit.h"
#include "formats/gpx.h"
#include "formats/gzip.h"
#include "formats/tcx.h"
#include "formats/zip.h"

namespace kelv::formats {

namespace {

enum class Kind { gpx, tcx, fit, zip, csv, other };

struct Named {
  Kind kind = Kind::other;
  bool gzip = false;
};

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? path : path.substr(slash + 1);
}

// The name alone decides, in any case of letters: "Run.FIT.GZ" loses ".gz" and is a gzipped FIT
// file. Only .gpx, .tcx and .fit are known under .gz, so "a.zip.gz" is Kind::other.
Named kind_of(std::string_view path) {
  std::string name = lower(base_name(path));
  if (name == "activities.csv") return {Kind::csv, false};
  if (ends_with(name, ".zip")) return {Kind::zip, false};
  Named n;
  if (ends_with(name, ".gz")) {
    n.gzip = true;
    name.resize(name.size() - 3);
  }
  if (ends_with(name, ".gpx")) {
    n.kind = Kind::gpx;
  } else if (ends_with(name, ".tcx")) {
    n.kind = Kind::tcx;
  } else if (ends_with(name, ".fit")) {
    n.kind = Kind::fit;
  }
  return n;
}

bool is_activity(Kind k) {
  return k == Kind::gpx || k == Kind::tcx || k == Kind::fit;
}

// The first block read ahead, to tell an empty file from a damaged one.
class Peeked : public ByteSource {
 public:
  // One read is enough to tell an empty source, because read returns 0 only at the end. It can
  // throw DecodeError, so a Peeked has to be built where that is caught.
  explicit Peeked(std::unique_ptr<ByteSource> in) : in_(std::move(in)), first_(64 * 1024) {
    first_.resize(in_->read(first_.data(), first_.size()));
  }
  bool empty() const { return first_.empty(); }
  std::size_t read(std::uint8_t* to, std::size_t n) override {
    // The block read ahead goes out first; a read that reaches its end returns fewer than n bytes,
    // which is no sign of the end.
    if (at_ < first_.size()) {
      const std::size_t k = std::min(n, first_.size() - at_);
      std::copy_n(first_.begin() + static_cast<long>(at_), k, to);
      at_ += k;
      return k;
    }
    return in_->read(to, n);
  }

 private:
  std::unique_ptr<ByteSource> in_;
  std::vector<std::uint8_t> first_;
  std::size_t at_ = 0;
};

void decode(ActivityFile& f, Kind kind, bool gzip, std::unique_ptr<ByteSource> bytes) {
  f.fit = kind == Kind::fit;
  try {
    // The limit is wrapped around the unpacked stream, since a small gzip file can unpack to a
    // very large one.
    if (gzip) bytes = at_most(gunzip(std::move(bytes)), limits::kDecodedBytes);
    Peeked in(std::move(bytes));
    if (in.empty()) {
      f.empty = true;
      return;
    }
    switch (kind) {
      case Kind::gpx:
        f.activities = read_gpx(in);
        break;
      case Kind::tcx:
        f.activities = read_tcx(in);
        break;
      default:
        f.activities = read_fit(in);
        break;
    }
  } catch (const DecodeError& e) {
    f.activities.clear();
    f.damage = e.what();
  }
}

// The activities.csv files of an export by the folder they stand in ("" the top); a file takes
// the one of its nearest folder.
class StravaRows {
 public:
  void add(const std::string& folder, std::map<std::string, StravaActivity> rows) {
    by_folder_[folder] = std::move(rows);
  }
  // Climbs from the file's folder towards the top. With rows stored for "export",
  // "export/activities/1.fit" misses at "export/activities", hits at "export" and is looked up
  // there as "activities/1.fit".
  std::optional<StravaActivity> find(std::string_view path) const {
    std::string_view folder = path;
    while (!by_folder_.empty()) {
      const std::size_t slash = folder.rfind('/');
      folder = slash == folder.npos ? std::string_view() : folder.substr(0, slash);
      const auto it = by_folder_.find(std::string(folder));
      if (it != by_folder_.end()) {
        const std::string_view inside = folder.empty() ? path : path.substr(folder.size() + 1);
        const auto row = it->second.find(std::string(inside));
        if (row != it->second.end()) return row->second;
        // The nearest activities.csv settles it: a file it doesn't list gets no row from one
        // further out.
        return std::nullopt;
      }
      if (folder.empty()) break;
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::map<std::string, StravaActivity>> by_folder_;
};

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? std::string() : path.substr(0, slash);
}

class Walker {
 public:
  explicit Walker(const std::function<void(ActivityFile)>& each) : each_(each) {}

  // `named` marks a path the caller gave: one of unknown type is then reported, while one met
  // inside a folder is passed over. The folder test comes first, so a folder called "x.zip" is
  // walked as a folder.
  void path(const std::string& p, bool named, std::optional<StravaActivity> row = {}) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      folder(p);
      return;
    }
    const Named n = kind_of(p);
    if (n.kind == Kind::zip) {
      archive_file(p);
    } else if (is_activity(n.kind)) {
      ActivityFile f;
      f.name = p;
      f.strava = std::move(row);
      std::unique_ptr<ByteSource> bytes;
      try {
        bytes = file_bytes(open_regular_file(p));
      } catch (const DecodeError& e) {
        f.damage = e.what();
        each_(std::move(f));
        return;
      }
      decode(f, n.kind, n.gzip, at_most(std::move(bytes), limits::kDecodedBytes));
      each_(std::move(f));
    } else if (named) {
      // An activities.csv given by itself ends here too, as it counts only beside the files it
      // describes.
      damaged(p, "unknown file type (not .gpx, .tcx or .fit, gzipped or not, nor .zip)");
    }
  }

 private:
  void damaged(const std::string& name, const std::string& why) {
    ActivityFile f;
    f.name = name;
    f.damage = why;
    each_(std::move(f));
  }

  void folder(const std::string& top) {
    std::vector<std::string> found;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(top, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      // A link to a folder counts as a folder here, and the iterator doesn't follow it, so what
      // lies behind it is left out. The separate error code keeps one unreadable entry from ending
      // the walk.
      if (it->is_directory(type_ec)) continue;
      if (kind_of(it->path().string()).kind != Kind::other) found.push_back(it->path().string());
    }
    if (ec) {
      // An error part way drops the files found so far: the folder yields this one result.
      damaged(top, "cannot read the folder: " + ec.message());
      return;
    }
    std::sort(found.begin(), found.end());
    StravaRows strava;
    // Rows need a pass of their own, as "a.gpx" sorts before the "activities.csv" that describes
    // it.
    for (const std::string& p : found) {
      if (kind_of(p).kind != Kind::csv) continue;
      try {
        auto in = at_most(file_bytes(open_regular_file(p)), limits::kDecodedBytes);
        strava.add(folder_of(p), read_strava_activities(*in));
      } catch (const DecodeError& e) {
        damaged(p, e.what());
      }
    }
    for (const std::string& p : found) {
      const Kind k = kind_of(p).kind;
      if (k == Kind::csv) continue;
      if (k == Kind::zip) {
        // The folder's rows are not passed on; an archive uses only the activities.csv files
        // inside it.
        archive_file(p);
        continue;
      }
      path(p, false, strava.find(p));
    }
  }

  void archive_file(const std::string& p) {
    std::unique_ptr<ZipArchive> zip;
    try {
      zip = ZipArchive::open(open_regular_file(p));
    } catch (const DecodeError& e) {
      damaged(p, e.what());
      return;
    }
    archive(*zip, p, 1);
  }

  void archive(ZipArchive& zip, const std::string& name, int depth) {
    // These point into the archive's own entry list, which has to stay unchanged until the loops
    // below are done.
    std::vector<const ZipEntry*> entries;
    for (const ZipEntry& e : zip.entries()) {
      if (kind_of(e.name).kind != Kind::other) entries.push_back(&e);
    }
    std::sort(entries.begin(), entries.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->name < b->name; });
    StravaRows strava;
    for (const ZipEntry* e : entries) {
      if (kind_of(e->name).kind != Kind::csv) continue;
      try {
        strava.add(folder_of(e->name), read_strava_activities(*zip.open_entry(*e)));
      } catch (const DecodeError& x) {
        damaged(name + "/" + e->name, x.what());
      }
    }
    for (const ZipEntry* e : entries) {
      const Named n = kind_of(e->name);
      const std::string inner = name + "/" + e->name;
      if (n.kind == Kind::zip) {
        // The outer archive has depth 1, so with a limit of 4 a zip found at depth 4 is reported
        // and not opened.
        if (depth >= limits::kZipNesting) {
          damaged(inner,
                  "zip archives nested more than " + std::to_string(limits::kZipNesting) + " deep");
          continue;
        }
        std::unique_ptr<ZipArchive> nested;
        try {
          nested = ZipArchive::open_inner(zip, *e);
        } catch (const DecodeError& x) {
          damaged(inner, x.what());
          continue;
        }
        archive(*nested, inner, depth + 1);
      } else if (is_activity(n.kind)) {
        ActivityFile f;
        f.name = inner;
        // Looked up by the name inside this archive, not by `inner`, because the rows were stored
        // under such folders.
        f.strava = strava.find(e->name);
        std::unique_ptr<ByteSource> bytes;
        try {
          bytes = zip.open_entry(*e);
        } catch (const DecodeError& x) {
          f.damage = x.what();
          each_(std::move(f));
          continue;
        }
        decode(f, n.kind, n.gzip, std::move(bytes));
        each_(std::move(f));
      }
    }
  }

  // A reference, so the function has to outlive the walker. It is called outside the try blocks:
  // whatever it throws ends the walk and reaches the caller.
  const std::function<void(ActivityFile)>& each_;
};

}  // namespace

void read_activity_files(const std::vector<std::string>& paths,
                         const std::function<void(ActivityFile)>& each) {
  Walker w(each);
  for (const std::string& p : paths) w.path(p, true);
}

}  // namespace kelv::formats
