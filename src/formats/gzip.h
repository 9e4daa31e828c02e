// Reading the files of outside formats, gzip-compressed (RFC 1952, through zlib) or not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/activity.h"

namespace kelv::formats {

// The descriptor of a regular file opened for reading. The open cannot wait (a FIFO is opened
// without blocking) and anything but a regular file is refused at once on the descriptor:
// DecodeError "cannot read: REASON" or "not a regular file (a FIFO)", "(a device)", ...
int open_regular_file(const std::string& path);

// The bytes of a descriptor, which the source closes.
std::unique_ptr<ByteSource> file_bytes(int fd);

// `in` inflated: several members one after another read as one stream; zeros after the last
// member pad it. Throws DecodeError for damaged data or a stream that ends early.
std::unique_ptr<ByteSource> gunzip(std::unique_ptr<ByteSource> in);

// `in`, refused with DecodeError once more than `most` bytes have come out of it.
std::unique_ptr<ByteSource> at_most(std::unique_ptr<ByteSource> in, std::uint64_t most);

// The bytes of the regular file at `path`, inflated on the way when `gzip`, at most
// limits::kDecodedBytes of them.
std::unique_ptr<ByteSource> open_file_bytes(const std::string& path, bool gzip);

}  // namespace kelv::formats
