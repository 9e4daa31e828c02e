// Reading the files of outside formats, gzip-compressed (RFC 1952, through zlib) or not.
#pragma once

#include <memory>
#include <string>

#include "formats/activity.h"

namespace kelv::formats {

// The bytes of the file at `path`, inflated on the way when `gzip` (several members one after
// another read as one stream). Throws DecodeError: "cannot read: REASON" when the file cannot be
// opened or read; for a gzip file, one that is damaged or ends before its last member does.
std::unique_ptr<ByteSource> open_file_bytes(const std::string& path, bool gzip);

}  // namespace kelv::formats
