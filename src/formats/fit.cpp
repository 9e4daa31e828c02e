/*
 * Decodes FIT files held in memory into activities and turns sport numbers into names. The reader
 * gathers all the bytes and hands them to a decoder, which checks each chained file's header and
 * CRCs before it walks the messages. A definition message stores a layout under a local type, and
 * later data messages of that type are cut into fields by it. The walk only collects sessions,
 * records and sport values; the activities are built at the end, from the sessions if there are
 * any, otherwise from the records. Layouts are cleared for each file, the collected values are
 * not.
 */
#include "formats/fit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kelv::formats {

namespace {

struct Named {
  int value;
  const char* name;
};

// The sport and sub_sport types of the FIT profile.
constexpr Named kSports[] = {{0, "generic"},
                             {1, "running"},
                             {2, "cycling"},
                             {3, "transition"},
                             {4, "fitness_equipment"},
                             {5, "swimming"},
                             {6, "basketball"},
                             {7, "soccer"},
                             {8, "tennis"},
                             {9, "american_football"},
                             {10, "training"},
                             {11, "walking"},
                             {12, "cross_country_skiing"},
                             {13, "alpine_skiing"},
                             {14, "snowboarding"},
                             {15, "rowing"},
                             {16, "mountaineering"},
                             {17, "hiking"},
                             {18, "multisport"},
                             {19, "paddling"},
                             {20, "flying"},
                             {21, "e_biking"},
                             {22, "motorcycling"},
                             {23, "boating"},
                             {24, "driving"},
                             {25, "golf"},
                             {26, "hang_gliding"},
                             {27, "horseback_riding"},
                             {28, "hunting"},
                             {29, "fishing"},
                             {30, "inline_skating"},
                             {31, "rock_climbing"},
                             {32, "sailing"},
                             {33, "ice_skating"},
                             {34, "sky_diving"},
                             {35, "snowshoeing"},
                             {36, "snowmobiling"},
                             {37, "stand_up_paddleboarding"},
                             {38, "surfing"},
                             {39, "wakeboarding"},
                             {40, "water_skiing"},
                             {41, "kayaking"},
                             {42, "rafting"},
                             {43, "windsurfing"},
                             {44, "kitesurfing"},
                             {45, "tactical"},
                             {46, "jumpmaster"},
                             {47, "boxing"},
                             {48, "floor_climbing"},
                             {49, "baseball"},
                             {53, "diving"},
                             {56, "shooting"},
                             {58, "winter_sport"},
                             {59, "grinding"},
                             {62, "hiit"},
                             {63, "video_gaming"},
                             {64, "racket"},
                             {65, "wheelchair_push_walk"},
                             {66, "wheelchair_push_run"},
                             {67, "meditation"},
                             {68, "para_sport"},
                             {69, "disc_golf"},
                             {70, "team_sport"},
                             {71, "cricket"},
                             {72, "rugby"},
                             {73, "hockey"},
                             {74, "lacrosse"},
                             {75, "volleyball"},
                             {76, "water_tubing"},
                             {77, "wakesurfing"},
                             {78, "water_sport"},
                             {79, "archery"},
                             {80, "mixed_martial_arts"},
                             {81, "motor_sports"},
                             {82, "snorkeling"},
                             {83, "dance"},
                             {84, "jump_rope"},
                             {85, "pool_apnea"},
                             {86, "mobility"},
                             {87, "geocaching"},
                             {88, "canoeing"}};

// The numbers have gaps (59 is followed by 62, 99 by 110), so a row's position is not its value
// and the table has to be searched, not indexed.
constexpr Named kSubSports[] = {{0, "generic"},
                                {1, "treadmill"},
                                {2, "street"},
                                {3, "trail"},
                                {4, "track"},
                                {5, "spin"},
                                {6, "indoor_cycling"},
                                {7, "road"},
                                {8, "mountain"},
                                {9, "downhill"},
                                {10, "recumbent"},
                                {11, "cyclocross"},
                                {12, "hand_cycling"},
                                {13, "track_cycling"},
                                {14, "indoor_rowing"},
                                {15, "elliptical"},
                                {16, "stair_climbing"},
                                {17, "lap_swimming"},
                                {18, "open_water"},
                                {19, "flexibility_training"},
                                {20, "strength_training"},
                                {21, "warm_up"},
                                {22, "match"},
                                {23, "exercise"},
                                {24, "challenge"},
                                {25, "indoor_skiing"},
                                {26, "cardio_training"},
                                {27, "indoor_walking"},
                                {28, "e_bike_fitness"},
                                {29, "bmx"},
                                {30, "casual_walking"},
                                {31, "speed_walking"},
                                {32, "bike_to_run_transition"},
                                {33, "run_to_bike_transition"},
                                {34, "swim_to_bike_transition"},
                                {35, "atv"},
                                {36, "motocross"},
                                {37, "backcountry"},
                                {38, "resort"},
                                {39, "rc_drone"},
                                {40, "wingsuit"},
                                {41, "whitewater"},
                                {42, "skate_skiing"},
                                {43, "yoga"},
                                {44, "pilates"},
                                {45, "indoor_running"},
                                {46, "gravel_cycling"},
                                {47, "e_bike_mountain"},
                                {48, "commuting"},
                                {49, "mixed_surface"},
                                {50, "navigate"},
                                {51, "track_me"},
                                {52, "map"},
                                {53, "single_gas_diving"},
                                {54, "multi_gas_diving"},
                                {55, "gauge_diving"},
                                {56, "apnea_diving"},
                                {57, "apnea_hunting"},
                                {58, "virtual_activity"},
                                {59, "obstacle"},
                                {62, "breathing"},
                                {63, "ccr_diving"},
                                {65, "sail_race"},
                                {66, "expedition"},
                                {67, "ultra"},
                                {68, "indoor_climbing"},
                                {69, "bouldering"},
                                {70, "hiit"},
                                {71, "indoor_grinding"},
                                {72, "hunting_with_dogs"},
                                {73, "amrap"},
                                {74, "emom"},
                                {75, "tabata"},
                                {77, "esport"},
                                {78, "triathlon"},
                                {79, "duathlon"},
                                {80, "brick"},
                                {81, "swim_run"},
                                {82, "adventure_race"},
                                {83, "trucker_workout"},
                                {84, "pickleball"},
                                {85, "padel"},
                                {86, "indoor_wheelchair_walk"},
                                {87, "indoor_wheelchair_run"},
                                {88, "indoor_hand_cycling"},
                                {90, "field"},
                                {91, "ice"},
                                {92, "ultimate"},
                                {93, "platform"},
                                {94, "squash"},
                                {95, "badminton"},
                                {96, "racquetball"},
                                {97, "table_tennis"},
                                {98, "overland"},
                                {99, "trolling_motor"},
                                {110, "fly_canopy"},
                                {111, "fly_paraglide"},
                                {112, "fly_paramotor"},
                                {113, "fly_pressurized"},
                                {114, "fly_navigate"},
                                {115, "fly_timer"},
                                {116, "fly_altimeter"},
                                {117, "fly_wx"},
                                {118, "fly_vfr"},
                                {119, "fly_ifr"},
                                {121, "dynamic_apnea"},
                                {123, "enduro"},
                                {124, "rucking"},
                                {125, "rally"},
                                {126, "pool_triathlon"},
                                {127, "e_bike_enduro"},
                                {147, "station"}};

// Returns the first match, or `what` and the number when there is none: with kSports, 18 gives
// "multisport" and 50, which has no row, gives "sport 50".
std::string name_of(std::span<const Named> table, int value, const char* what) {
  for (const Named& n : table) {
    if (n.value == value) return n.name;
  }
  return std::string(what) + " " + std::to_string(value);
}

// Global message numbers and field numbers of the messages read.
constexpr int kSportMessage = 12;
constexpr int kSessionMessage = 18;
constexpr int kRecordMessage = 20;
constexpr int kTimestampField = 253;
namespace session {
// Field numbers count per message type: 5 is the sport in a session but the distance in a record,
// hence the separate namespaces.
constexpr int kStartTime = 2, kSport = 5, kSubSport = 6, kTotalElapsedTime = 7, kTotalTimerTime = 8,
              kTotalDistance = 9;
}
namespace record {
constexpr int kDistance = 5;
}
namespace sport {
constexpr int kSport = 0, kSubSport = 1;
}

struct FieldDef {
  std::uint8_t number;
  std::uint8_t size;
  std::uint8_t base_type;
};

// The layout last given for one local type. The fields stay in file order, which is also the order
// of the values in a data message, so offsets follow from adding up the sizes.
struct Definition {
  bool defined = false;
  bool big_endian = false;
  int global = 0;
  std::vector<FieldDef> fields;
  std::size_t size = 0;  // of a data message, developer fields included
};

// A base type's width and invalid marker; base types by their number (low 5 bits).
struct BaseType {
  std::uint8_t width;
  std::uint64_t invalid;
};
// Indexed by the base type number, so the order of the rows matters. The string and float rows
// hold the later ones in place; field_value turns those types away before it looks here.
constexpr BaseType kBaseTypes[] = {
    {1, 0xFF},                // 0 enum
    {1, 0x7F},                // 1 sint8
    {1, 0xFF},                // 2 uint8
    {2, 0x7FFF},              // 3 sint16
    {2, 0xFFFF},              // 4 uint16
    {4, 0x7FFFFFFF},          // 5 sint32
    {4, 0xFFFFFFFF},          // 6 uint32
    {1, 0},                   // 7 string (empty)
    {4, 0xFFFFFFFF},          // 8 float32
    {8, 0xFFFFFFFFFFFFFFFF},  // 9 float64
    {1, 0},                   // 10 uint8z
    {2, 0},                   // 11 uint16z
    {4, 0},                   // 12 uint32z
    {1, 0xFF},                // 13 byte
    {8, 0x7FFFFFFFFFFFFFFF},  // 14 sint64
    {8, 0xFFFFFFFFFFFFFFFF},  // 15 uint64
    {8, 0},                   // 16 uint64z
};

// A whole-number field's first value, or nothing when it is missing or not a whole number.
std::optional<std::uint64_t> field_value(const std::uint8_t* p, const FieldDef& f, bool big) {
  // Only the low 5 bits pick the row: a base type byte of 0x86 gives 6, uint32. Numbers above 16
  // have no row and count as missing.
  const std::size_t type = f.base_type & 0x1F;
  if (type >= std::size(kBaseTypes) || type == 7 || type == 8 || type == 9) return std::nullopt;
  const BaseType& t = kBaseTypes[type];
  // A field shorter than its type cannot hold one value. A longer one is an array, of which just
  // the first element is read.
  if (f.size < t.width) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < t.width; ++i) {
    // Takes the most significant byte first in either byte order. For a little-endian uint16
    // stored as 0x34 0x12, i = 0 picks p[1] and i = 1 picks p[0], giving 0x1234.
    const std::uint8_t b = p[big ? i : t.width - 1 - i];
    v = (v << 8) | b;
  }
  // The marker belongs to the type's own width: 0xFFFF is missing for a uint16 but an ordinary
  // value for a uint32.
  if (v == t.invalid) return std::nullopt;
  return v;
}

// Raw values of one session message: times in seconds since the FIT epoch, elapsed and timer in
// milliseconds, distance in centimetres. The members share one type and data_message fills them by
// position, so a new order here must be made there too.
struct Session {
  std::optional<std::uint64_t> start_time, timestamp, sport, sub_sport, elapsed, timer, distance;
};

// Owns the bytes it decodes. activities() both parses and collects, and nothing clears the
// sessions, so call it once: a second call would list them twice.
class Decoder {
 public:
  explicit Decoder(std::vector<std::uint8_t> bytes) : b_(std::move(bytes)) {}

  std::vector<Activity> activities() {
    if (b_.empty()) throw DecodeError("the file is empty");
    // file() returns a position past its own header, data and CRC, so the loop advances. Bytes
    // left after a file must pass as another FIT file, or the whole input is rejected.
    std::size_t at = 0;
    while (at < b_.size()) at = file(at);
    std::vector<Activity> out;
    if (!sessions_.empty()) {
      for (const Session& s : sessions_) {
        Activity a;
        a.sport = s.sport ? fit_sport_name(static_cast<int>(*s.sport)) : "";
        a.sub_sport = s.sub_sport ? fit_sub_sport_name(static_cast<int>(*s.sub_sport)) : "";
        // Without a start_time the start is worked back from the message's timestamp, taken as the
        // session's end: 1000000 with an elapsed time of 600000 ms gives 1000000 - 600 = 999400,
        // plus the epoch offset. The first record's time is the last resort.
        if (s.start_time) {
          a.start = kFitEpoch + static_cast<double>(*s.start_time);
        } else if (s.timestamp && s.elapsed) {
          a.start = kFitEpoch + static_cast<double>(*s.timestamp) -
                    static_cast<double>(*s.elapsed) / 1000;
        } else if (first_record_time_) {
          a.start = kFitEpoch + static_cast<double>(*first_record_time_);
        }
        // Timer time leaves out pauses and elapsed time does not, so elapsed serves only when
        // there is no timer value. Either way 90500 becomes 90.5 seconds.
        if (s.timer) {
          a.moving_seconds = static_cast<double>(*s.timer) / 1000;
        } else if (s.elapsed) {
          a.moving_seconds = static_cast<double>(*s.elapsed) / 1000;
        }
        if (s.distance) a.meters = static_cast<double>(*s.distance) / 100;
        out.push_back(std::move(a));
      }
    } else if (first_record_time_) {
      // No session: the records tell when it began and ended and how far it went.
      Activity a;
      a.sport = sport_ ? fit_sport_name(static_cast<int>(*sport_)) : "";
      a.sub_sport = sub_sport_ ? fit_sub_sport_name(static_cast<int>(*sub_sport_)) : "";
      a.start = kFitEpoch + static_cast<double>(*first_record_time_);
      // The last time is set whenever the first one is, so it can be dereferenced here. A single
      // timed record gives 0 seconds, and pauses between records are counted.
      a.moving_seconds = static_cast<double>(*last_record_time_ - *first_record_time_);
      if (last_distance_) a.meters = static_cast<double>(*last_distance_) / 100;
      out.push_back(std::move(a));
    }
    return out;
  }

 private:
  // The top byte is made unsigned first, because 0x80 or more shifted left by 24 does not fit an
  // int. The caller makes sure that four bytes are there.
  std::uint32_t le32(std::size_t at) const {
    return b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) |
           (static_cast<std::uint32_t>(b_[at + 3]) << 24);
  }
  std::uint16_t le16(std::size_t at) const {
    return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8));
  }

  // Decodes the FIT file that starts at `at`; returns where the next one would start.
  std::size_t file(std::size_t at) {
    const std::size_t left = b_.size() - at;
    if (left < 12) throw DecodeError("too short for a FIT file header");
    const std::size_t header = b_[at];
    if (header < 12 || b_[at + 8] != '.' || b_[at + 9] != 'F' || b_[at + 10] != 'I' ||
        b_[at + 11] != 'T') {
      throw DecodeError("not a FIT file (no FIT file header)");
    }
    // The size byte may claim more than the 12 bytes known to be there, and the CRC at bytes 12
    // and 13 is read next.
    if (left < header) throw DecodeError("too short for a FIT file header");
    if (header >= 14) {
      const std::uint16_t crc = le16(at + 12);
      // A stored 0 means that no CRC was given. The sum covers the first 12 bytes, whatever the
      // header size.
      if (crc != 0 && crc != fit_crc(b_.data() + at, 12)) {
        throw DecodeError("the file header's CRC does not hold");
      }
    }
    const std::size_t data = le32(at + 4);
    if (left < header + data + 2) {
      throw DecodeError("truncated: the header announces " + std::to_string(data) +
                        " bytes of data and a CRC, the file holds " +
                        std::to_string(left - std::min(left, header)));
    }
    // With a 14-byte header at offset 0 and 100 bytes of data, the messages fill bytes 14 to 113,
    // `end` is 114, the CRC sits at 114 and 115 and the next file starts at 116.
    const std::size_t end = at + header + data;
    // Checked before any message of this file is decoded, so damaged data adds nothing to the
    // collected values.
    if (fit_crc(b_.data() + at, header + data) != le16(end)) {
      throw DecodeError("the data CRC does not hold");
    }
    // Local types belong to one file: without this a data message could be read by a layout left
    // from the file before it.
    for (Definition& d : definitions_) d = Definition{};
    std::size_t p = at + header;
    while (p < end) p = message(p, end);
    return end + 2;
  }

  // Reads one message and returns the position after it. Bit 7 has to be tested first, since with
  // it set bits 5 and 6 are the local type and not the definition flags.
  std::size_t message(std::size_t p, std::size_t end) {
    const std::uint8_t h = b_[p++];
    if (h & 0x80) {
      // A compressed timestamp: the low 5 bits of the seconds, rolling over from the last.
      const Definition& d = definition((h >> 5) & 0x3);
      const std::uint32_t offset = h & 0x1F;
      // Puts the 5 new bits in place of the old ones and adds 32 when they went backwards. From a
      // last time of 100 (96 + 4), offset 10 gives 106 and offset 2 gives 98 + 32 = 130. A gap of
      // 32 seconds or more cannot be told from a shorter one.
      std::uint32_t t = (last_timestamp_ & ~0x1Fu) + offset;
      if (offset < (last_timestamp_ & 0x1Fu)) t += 0x20;
      last_timestamp_ = t;
      need(p, d.size, end, "data message");
      data_message(d, p, t);
      return p + d.size;
    }
    if (h & 0x40) return define(h, p, end);
    const Definition& d = definition(h & 0xF);
    // One check of the total size covers all the fields, so data_message can walk them without
    // further tests.
    need(p, d.size, end, "data message");
    data_message(d, p, std::nullopt);
    return p + d.size;
  }

  // Throws unless the n bytes from p on lie before `end`; stopping exactly at `end` is allowed.
  // The limit is the end of the data, not of the buffer, so the CRC or a following file is not
  // read as part of a message.
  void need(std::size_t p, std::size_t n, std::size_t end, const char* what) const {
    if (p + n > end) throw DecodeError(std::string("truncated: a ") + what + " runs past the data");
  }

  const Definition& definition(int local) const {
    const Definition& d = definitions_[static_cast<std::size_t>(local)];
    if (!d.defined) {
      throw DecodeError("a data message of local type " + std::to_string(local) +
                        " comes before its definition");
    }
    return d;
  }

  // p is just after the header byte. The new layout is built aside and stored at the end,
  // replacing what the local type had before, so a type may be redefined within a file.
  std::size_t define(std::uint8_t h, std::size_t p, std::size_t end) {
    need(p, 5, end, "definition message");
    Definition d;
    d.defined = true;
    // The byte order applies to the global number as well as to the values later: 18 is stored as
    // 0x00 0x12 when big-endian and as 0x12 0x00 when little-endian.
    d.big_endian = b_[p + 1] == 1;
    d.global = d.big_endian ? (b_[p + 2] << 8 | b_[p + 3]) : (b_[p + 2] | b_[p + 3] << 8);
    const std::size_t n = b_[p + 4];
    p += 5;
    need(p, 3 * n, end, "definition message");
    for (std::size_t i = 0; i < n; ++i, p += 3) {
      d.fields.push_back({b_[p], b_[p + 1], b_[p + 2]});
      d.size += b_[p + 1];
    }
    if (h & 0x20) {
      // Developer fields: only their sizes matter, to step over them.
      need(p, 1, end, "definition message");
      const std::size_t dev = b_[p++];
      need(p, 3 * dev, end, "definition message");
      // Nothing goes into `fields`, so data_message stops before the developer bytes, which follow
      // the normal ones. Two normal fields of 4 bytes and a developer field of 2 give a size of
      // 10.
      for (std::size_t i = 0; i < dev; ++i, p += 3) d.size += b_[p + 1];
    }
    definitions_[h & 0xF] = std::move(d);
    return p;
  }

  void data_message(const Definition& d, std::size_t p, std::optional<std::uint32_t> compressed) {
    // One slot for each possible field number, so the number can index it without a check. Fields
    // that the definition lacks stay empty, and of a number given twice the later one counts.
    std::array<std::optional<std::uint64_t>, 256> v;
    const std::uint8_t* at = b_.data() + p;
    for (const FieldDef& f : d.fields) {
      v[f.number] = field_value(at, f, d.big_endian);
      // Moves by the declared size, not the type's width, so that arrays, strings and unreadable
      // fields do not shift the next one.
      at += f.size;
    }
    std::optional<std::uint64_t> timestamp = v[kTimestampField];
    // A full timestamp wins over the compressed one and becomes the new base. This comes before
    // the switch because messages that are otherwise ignored can carry one too.
    if (timestamp) {
      last_timestamp_ = static_cast<std::uint32_t>(*timestamp);
    } else if (compressed) {
      timestamp = *compressed;
    }
    switch (d.global) {
      case kSessionMessage:
        sessions_.push_back({v[session::kStartTime], timestamp, v[session::kSport],
                             v[session::kSubSport], v[session::kTotalElapsedTime],
                             v[session::kTotalTimerTime], v[session::kTotalDistance]});
        break;
      case kRecordMessage:
        if (timestamp) {
          if (!first_record_time_) first_record_time_ = timestamp;
          last_record_time_ = timestamp;
        }
        // Record distances are running totals, so the last one is the distance covered. A record
        // without one leaves the earlier total alone.
        if (v[record::kDistance]) last_distance_ = v[record::kDistance];
        break;
      case kSportMessage:
        if (v[sport::kSport]) sport_ = v[sport::kSport];
        if (v[sport::kSubSport]) sub_sport_ = v[sport::kSubSport];
        break;
      default:
        break;
    }
  }

  std::vector<std::uint8_t> b_;
  std::array<Definition, 16> definitions_;
  std::uint32_t last_timestamp_ = 0;
  std::vector<Session> sessions_;
  std::optional<std::uint64_t> first_record_time_, last_record_time_, last_distance_;
  std::optional<std::uint64_t> sport_, sub_sport_;
};

}  // namespace

// Feeds in each byte as two 4-bit halves, the low one first, so 16 table entries are enough.
// Passing an earlier result as `crc` continues that sum, so data may come in pieces; with n = 0
// `crc` comes back unchanged.
std::uint16_t fit_crc(const std::uint8_t* bytes, std::size_t n, std::uint16_t crc) {
  static constexpr std::uint16_t kTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                               0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                               0x5000, 0x9C01, 0x8801, 0x4400};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    // Each half step shifts out the sum's low 4 bits and mixes in the entries for them and for the
    // input half. t must be taken before crc is overwritten, as it depends on the old low bits.
    std::uint16_t t = kTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ kTable[b & 0xF]);
    t = kTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ kTable[(b >> 4) & 0xF]);
  }
  return crc;
}

std::vector<Activity> read_fit(ByteSource& in) {
  // The whole input is held in memory, because the CRC that follows the data is checked before the
  // messages are decoded. A read of 0 bytes ends the loop.
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> block;
  while (const std::size_t got = in.read(block.data(), block.size())) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<long>(got));
  }
  return Decoder(std::move(bytes)).activities();
}

std::string fit_sport_name(int sport) {
  return name_of(kSports, sport, "sport");
}

std::string fit_sub_sport_name(int sub_sport) {
  return name_of(kSubSports, sub_sport, "sub_sport");
}

}  // namespace kelv::formats
