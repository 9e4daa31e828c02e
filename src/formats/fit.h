// FIT, the binary format of watches and bike computers, as its published protocol lays it out.
//
// A file: a header, data records, a 2-byte CRC; several such files may follow one another.
//   header  0: header size (12, or 14 with a CRC)   1: protocol version   2-3: profile version
//           4-7: data size (LE)   8-11: ".FIT"   12-13: CRC of bytes 0-11 (0: not given)
//   record  1-byte header, then the message:
//     bit 7 set      data message with a compressed timestamp: bits 5-6 local type, bits 0-4
//                    the timestamp's low 5 bits (seconds), counting on from the last one seen
//     bit 6 set      definition of local type bits 0-3; bit 5: developer fields follow.
//                    reserved, architecture (0 little-, 1 big-endian), global message number
//                    (2 bytes), field count, then per field: number, size, base type; then
//                    with bit 5 a developer field count and per field: number, size, index
//     otherwise      data message of local type bits 0-3, laid out by its definition
//   CRC     over every byte from the header on (CRC-16, the protocol's nibble table)
// Values equal to their base type's invalid marker (all ones, or 0 for the "z" types) are
// missing. Times are seconds since 1989-12-31 00:00 UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/activity.h"

namespace kelv::formats {

// Seconds from 1970-01-01 to FIT's epoch, 1989-12-31 00:00 UTC.
constexpr double kFitEpoch = 631065600;

std::uint16_t fit_crc(const std::uint8_t* bytes, std::size_t n, std::uint16_t crc = 0);

// One activity per session message (sport, sub_sport, start_time, total_timer_time,
// total_distance); a file without one gives one from its record messages (first and last
// timestamp, last distance), its sport from the sport message. Developer fields are skipped.
// Throws DecodeError for a bad header, a CRC that does not hold, a truncated file or a data
// message without its definition.
std::vector<Activity> read_fit(ByteSource& in);

// The profile's names of the sport and sub_sport values ("running", "indoor_cycling"), or
// "sport N" / "sub_sport N" for one it does not name.
std::string fit_sport_name(int sport);
std::string fit_sub_sport_name(int sub_sport);

}  // namespace kelv::formats
