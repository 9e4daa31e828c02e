/*
 * Decodes FIT files from a byte source into activities, in one pass. The Stream hands out each
 * byte once and runs the CRC over it, and the Decoder reads header, messages and CRC of each
 * chained file in turn. Definition messages fill 16 slots that tell how later data messages are
 * laid out, so a definition must come before the data that uses it. Data messages only collect raw
 * values in the Decoder. Once every chained file has been read, those values are scaled and dated
 * into activities, because a sport or activity message may come after the session it completes.
 */
#include "formats/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kelv::formats {

namespace {

// One row of a name table, searched by value in name_of.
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

// The values have gaps (59 is followed by 62), so the row's position is not its value and the
// table has to be searched, not indexed.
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

// A linear search, so the rows need no order and the first match wins. A value in a gap keeps its
// number: 60 in kSubSports gives "sub_sport 60". `what` is used only for that fallback.
std::string name_of(std::span<const Named> table, int value, const char* what) {
  for (const Named& n : table) {
    if (n.value == value) return n.name;
  }
  return std::string(what) + " " + std::to_string(value);
}

// Global message numbers and field numbers of the messages read.
constexpr int kSportMessage = 12;
constexpr int kSessionMessage = 18;
constexpr int kLapMessage = 19;
constexpr int kRecordMessage = 20;
constexpr int kActivityMessage = 34;
// The same field number carries the timestamp in every message type, which is why data_message can
// look for it even in messages it does not otherwise read.
constexpr int kTimestampField = 253;
namespace session {
// The two times are stored in thousandths of a second and the distance in hundredths of a metre;
// activities() divides them by 1000 and 100.
constexpr int kStartTime = 2, kSport = 5, kSubSport = 6, kTotalElapsedTime = 7, kTotalTimerTime = 8,
              kTotalDistance = 9;
}
namespace record {
// The distance so far, in hundredths of a metre, so the last record's value stands for the whole
// way.
constexpr int kDistance = 5;
}
namespace sport {
constexpr int kSport = 0, kSubSport = 1;
}
namespace activity {
// The local clock's reading at the moment of the message's own timestamp; place() gets the zone
// from the difference of the two.
constexpr int kLocalTimestamp = 5;
}

// Times below this count seconds from the device's start, not from FIT's epoch.
constexpr std::uint64_t kFirstDateTime = 0x10000000;

// Three bytes of a definition message, in the order they are stored there.
struct FieldDef {
  std::uint8_t number;
  // Bytes of the whole field, which may exceed the base type's width when it holds an array.
  // Stepping to the next field must use this size, not the width.
  std::uint8_t size;
  std::uint8_t base_type;
};

// The layout of one local message type. A new definition of the same local type replaces it as a
// whole, and each chained file starts with all of them undefined.
struct Definition {
  bool defined = false;
  bool big_endian = false;
  int global = 0;
  // In the order their values lie in a data message; developer fields are not listed, since they
  // come after these and need no reading.
  std::vector<FieldDef> fields;
  std::size_t size = 0;  // of a data message, developer fields included
};

// A base type's width and invalid marker; base types by their number (low 5 bits).
struct BaseType {
  std::uint8_t width;
  // Compared with the raw bits as read, so a signed type's marker is its largest positive value,
  // such as 0x7FFF for sint16.
  std::uint64_t invalid;
};
// Indexed by base type number, so rows must stay in this order without gaps. The string and float
// rows are there to keep the later ones in place: field_value turns those types away before it
// looks them up.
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
  // The higher bits are flags and not part of the number: 0x86 gives 6, the uint32 row.
  const std::size_t type = f.base_type & 0x1F;
  if (type >= std::size(kBaseTypes) || type == 7 || type == 8 || type == 9) return std::nullopt;
  const BaseType& t = kBaseTypes[type];
  // A field narrower than its type counts as missing. Without this check the loop below would read
  // into the next field, or past the message.
  if (f.size < t.width) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < t.width; ++i) {
    // Builds the value from its most significant byte down, whichever end that is stored at: the
    // bytes 34 12 of a little-endian uint16 are taken as 12, then 34, and give 0x1234. Signed
    // types come back as their bits, without sign extension.
    const std::uint8_t b = p[big ? i : t.width - 1 - i];
    v = (v << 8) | b;
  }
  if (v == t.invalid) return std::nullopt;
  return v;
}

// A session message's values as stored, neither scaled nor dated. data_message fills it by
// position, so the order of these members must match the list there.
struct Session {
  std::optional<std::uint64_t> start_time, timestamp, sport, sub_sport, elapsed, timer, distance;
};

// The file's bytes as they come, each taken once; the CRC runs over them on the way. A block
// and the largest message are held, whatever the file's size.
class Stream {
 public:
  // Keeps a reference to the source, which must outlive the stream.
  explicit Stream(ByteSource& in) : in_(in), buffer_(64 * 1024) {}

  // Whether `n` more bytes are there (reading on when needed).
  bool has(std::size_t n) {
    // Loops because one read may bring fewer bytes than asked for; only a read of 0 bytes counts
    // as the end, and after it the source is not asked again.
    while (end_ - at_ < n && !eof_) {
      // Moves the bytes not yet taken to the front, which makes room without growing the buffer.
      // This is what ends the life of pointers that take() gave out earlier.
      if (at_ > 0) {
        std::copy(buffer_.begin() + static_cast<long>(at_),
                  buffer_.begin() + static_cast<long>(end_), buffer_.begin());
        end_ -= at_;
        at_ = 0;
      }
      // Leaves room for at least n bytes after those held, so the read below never asks for 0
      // bytes, whose answer would look like the end of the source.
      if (buffer_.size() - end_ < n) buffer_.resize(std::max(buffer_.size(), end_ + n));
      const std::size_t got = in_.read(buffer_.data() + end_, buffer_.size() - end_);
      if (got == 0) eof_ = true;
      end_ += got;
    }
    return end_ - at_ >= n;
  }
  // Bytes that can be taken at once, 0 only at the end of the source. It reads on only when the
  // buffer has run empty, so it is not the length of what remains.
  std::size_t available() {
    has(1);
    return end_ - at_;
  }
  // The next n bytes, valid until the next call; has(n) must have held.
  const std::uint8_t* take(std::size_t n) {
    const std::uint8_t* p = buffer_.data() + at_;
    // Every byte taken enters the CRC, so a stored CRC must be compared with a copy of crc() made
    // before its own two bytes are taken.
    crc_ = fit_crc(p, n, crc_);
    at_ += n;
    taken_ += n;
    return p;
  }
  std::uint16_t crc() const { return crc_; }
  // For the start of each chained file, whose CRC covers that file alone; taken() goes on counting
  // across files.
  void restart_crc() { crc_ = 0; }
  std::uint64_t taken() const { return taken_; }

 private:
  ByteSource& in_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint16_t crc_ = 0;
  std::uint64_t taken_ = 0;
};

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The top byte is widened before its shift, as a value of 0x80 or more moved up 24 bits would not
// fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Gathers state over the whole chain of files and uses up its stream, so one decoder serves one
// call of activities().
class Decoder {
 public:
  explicit Decoder(ByteSource& in) : s_(in) {}

  std::vector<Activity> activities() {
    // An input of no bytes is an error, while a valid file with neither sessions nor timed records
    // gives an empty list.
    if (!s_.has(1)) throw DecodeError("the file is empty");
    std::size_t files = 0;
    while (s_.has(1)) {
      // Counted before the file is decoded, so that a long chain stops at the limit instead of
      // being read through.
      count_up(files, limits::kActivities, "FIT files chained in one");
      file();
    }
    std::vector<Activity> out;
    if (!sessions_.empty()) {
      for (const Session& s : sessions_) {
        Activity a;
        std::optional<std::uint64_t> sport = s.sport, sub_sport = s.sub_sport;
        if (!sport) {
          // Some devices name the sport only in its own message.
          sport = sport_;
          // Both values change over to the sport message together, even if the session gave a
          // sub_sport without a sport.
          sub_sport = sub_sport_;
        }
        a.sport = sport ? fit_sport_name(static_cast<int>(*sport)) : "";
        a.sub_sport = sub_sport ? fit_sub_sport_name(static_cast<int>(*sub_sport)) : "";
        std::optional<double> start;
        if (s.start_time) {
          start = static_cast<double>(*s.start_time);
        } else if (s.timestamp && s.elapsed) {
          // A session's timestamp marks its end, so the elapsed time is taken off: 1000003600 with
          // 3600000 ms elapsed gives a start of 1000000000.
          start = static_cast<double>(*s.timestamp) - static_cast<double>(*s.elapsed) / 1000;
        } else if (first_record_time_) {
          start = static_cast<double>(*first_record_time_);
        }
        // Called even without a start, in which case place() leaves the activity undated.
        place(a, start);
        if (s.timer) {
          a.moving_seconds = static_cast<double>(*s.timer) / 1000;
        } else if (s.elapsed) {
          // Elapsed time includes pauses, so it stands in only when the timer's time is missing.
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
      place(a, static_cast<double>(*first_record_time_));
      a.moving_seconds = static_cast<double>(*last_record_time_ - *first_record_time_);
      if (last_distance_) a.meters = static_cast<double>(*last_distance_) / 100;
      out.push_back(std::move(a));
    }
    return out;
  }

 private:
  // The start in FIT's seconds as the activity's start, its zone from the activity message's
  // local_timestamp; a device-relative start has only that to make a date from.
  void place(Activity& a, std::optional<double> start) const {
    // No start known from the session or the records: the activity keeps its default dates.
    if (!start) return;
    // Needs both clocks of the activity message, and a local one that is a real date. The
    // timestamp beside it may still count from the device's start, so its size is tested
    // separately where a zone is worked out.
    const bool have_local = activity_time_ && activity_local_ && *activity_local_ >= kFirstDateTime;
    if (*start >= static_cast<double>(kFirstDateTime)) {
      a.start = kFitEpoch + *start;
      if (have_local && *activity_time_ >= kFirstDateTime) {
        const double offset =
            static_cast<double>(*activity_local_) - static_cast<double>(*activity_time_);
        // Zones are whole quarter hours; a device's two clocks may differ by a second.
        const long quarters = std::lround(offset / 900);
        // A difference of 7201 seconds is 8.001 quarters, rounds to 8 and gives an offset of 7200.
        // Beyond 14 hours either way it is no zone, and the activity keeps its UTC start without
        // an offset.
        if (quarters >= -14 * 4 && quarters <= 14 * 4) a.utc_offset = quarters * 900;
      }
      return;
    }
    if (!have_local) {
      throw DecodeError(
          "its times count from the device's start (below 0x10000000), not from a date, and it "
          "gives no local_timestamp");
    }
    // Steps back from the local clock by the time between the start and the activity message, both
    // on the device's own count: with 1400 and 5000 the start lies 3600 seconds before
    // local_timestamp. Only local_start is set, as no UTC time is known.
    a.local_start = kFitEpoch + static_cast<double>(*activity_local_) -
                    (static_cast<double>(*activity_time_) - *start);
  }

  // Decodes the FIT file that starts here: header, data, CRC.
  void file() {
    // Twelve bytes are the part all headers share; the size in the first of them tells how many
    // more follow.
    if (!s_.has(12)) throw DecodeError("too short for a FIT file header");
    s_.restart_crc();
    const std::uint8_t* h = s_.take(12);
    const std::size_t header = h[0];
    if (header < 12 || h[8] != '.' || h[9] != 'F' || h[10] != 'I' || h[11] != 'T') {
      throw DecodeError("not a FIT file (no FIT file header)");
    }
    const std::uint32_t data = le32(h + 4);
    // Copied here because a header CRC covers just these 12 bytes, while the running CRC goes on
    // over the rest of the header and the data.
    const std::uint16_t header_crc = s_.crc();
    if (header > 12) {
      if (!s_.has(header - 12)) throw DecodeError("too short for a FIT file header");
      // Taken even when it is not understood, so that a longer header is stepped over and still
      // enters the file's CRC. The first pointer h is no longer valid from here on.
      const std::uint8_t* rest = s_.take(header - 12);
      if (header >= 14 && le16(rest) != 0 && le16(rest) != header_crc) {
        throw DecodeError("the file header's CRC does not hold");
      }
    }
    // Local types hold only within their own file; without this a chained file could be read with
    // the layouts of the one before. Sessions, records and the last timestamp are kept.
    for (Definition& d : definitions_) d = Definition{};
    left_ = data;
    const std::uint64_t data_start = s_.taken();
    try {
      while (left_ > 0) message();
    } catch (const LimitError&) {
      // A limit reached is no sign of damage, so the rest of the data is not read through to test
      // the CRC.
      throw;
    } catch (const DecodeError&) {
      // A damaged byte shows first as a message that makes no sense: the CRC names it.
      while (left_ > 0 && s_.has(1)) {
        // Takes what is buffered, piece by piece, so that the CRC covers all the data without
        // holding it in memory. This relies on left_ matching the bytes really taken, which take()
        // sees to.
        const std::size_t n = std::min<std::size_t>(left_, s_.available());
        s_.take(n);
        left_ -= n;
      }
      if (left_ == 0 && s_.has(2)) {
        const std::uint16_t crc = s_.crc();
        if (le16(s_.take(2)) != crc) throw DecodeError("the data CRC does not hold");
      }
      // The CRC holds, or the bytes ran out before it could be tested: the first error is then the
      // one to report.
      throw;
    }
    // All the data is there but not both bytes of the CRC, so the count reported is the data plus
    // at most one byte.
    if (!s_.has(2)) truncated(data, s_.taken() - data_start + s_.available());
    const std::uint16_t crc = s_.crc();
    if (le16(s_.take(2)) != crc) throw DecodeError("the data CRC does not hold");
  }

  // `held` counts the bytes after the header, so both numbers in the text are measured from the
  // same place.
  [[noreturn]] static void truncated(std::uint32_t data, std::uint64_t held) {
    throw DecodeError("truncated: the header announces " + std::to_string(data) +
                      " bytes of data and a CRC, the file holds " + std::to_string(held));
  }

  // The way to the bytes inside the data part: it checks against the announced size first, then
  // against what the source really has. left_ goes down only after both checks, so a failed call
  // leaves it right for the CRC pass in file(). The pointer lasts until the next take.
  const std::uint8_t* take(std::size_t n, const char* what) {
    if (n > left_) throw DecodeError(std::string("truncated: a ") + what + " runs past the data");
    if (!s_.has(n)) throw DecodeError(std::string("truncated: the file ends inside a ") + what);
    left_ -= n;
    return s_.take(n);
  }

  void message() {
    count_up(messages_, limits::kFitMessages, "FIT messages");
    // Copied out at once, since the takes that follow may move the buffer.
    const std::uint8_t h = *take(1, "record header");
    if (h & 0x80) {
      // A compressed timestamp: the low 5 bits of the seconds, rolling over from the last.
      const Definition& d = definition((h >> 5) & 0x3);
      const std::uint32_t offset = h & 0x1F;
      std::uint32_t t = (last_timestamp_ & ~0x1Fu) + offset;
      // Low bits smaller than the last ones mean that 32 seconds rolled over: after 59, an offset
      // of 2 gives 32 + 2 = 34, then 66, which is 7 seconds later. Equal bits mean the same
      // second.
      if (offset < (last_timestamp_ & 0x1Fu)) t += 0x20;
      // Kept for every compressed message, read or not, as the next one counts on from it.
      last_timestamp_ = t;
      data_message(d, take(d.size, "data message"), t);
      return;
    }
    if (h & 0x40) {
      define(h);
      return;
    }
    const Definition& d = definition(h & 0xF);
    data_message(d, take(d.size, "data message"), std::nullopt);
  }

  // The slot is empty until define() fills it. Callers pass at most 4 bits, so the index stays
  // within the 16 slots.
  const Definition& definition(int local) const {
    const Definition& d = definitions_[static_cast<std::size_t>(local)];
    if (!d.defined) {
      throw DecodeError("a data message of local type " + std::to_string(local) +
                        " comes before its definition");
    }
    return d;
  }

  void define(std::uint8_t h) {
    const std::uint8_t* p = take(5, "definition message");
    Definition d;
    d.defined = true;
    // Applies to the global number just below as well as to the field values of the data messages.
    d.big_endian = p[1] == 1;
    d.global = d.big_endian ? (p[2] << 8 | p[3]) : (p[2] | p[3] << 8);
    const std::size_t n = p[4];
    // The field count was read before this take, which may move the bytes p pointed to.
    p = take(3 * n, "definition message");
    for (std::size_t i = 0; i < n; ++i, p += 3) {
      d.fields.push_back({p[0], p[1], p[2]});
      d.size += p[1];
    }
    if (h & 0x20) {
      // Developer fields: only their sizes matter, to step over them.
      const std::size_t dev = *take(1, "definition message");
      p = take(3 * dev, "definition message");
      // Their bytes lie at the end of the data message. Left out of the size, they would be read
      // as the next record header.
      for (std::size_t i = 0; i < dev; ++i, p += 3) d.size += p[1];
    }
    // Stored only once wholly read, so a definition that breaks off never replaces a slot with
    // half a layout.
    definitions_[h & 0xF] = std::move(d);
  }

  // Reads the message at `at`, which holds d.size bytes; `compressed` is the time from the record
  // header, if it had one. The first switch picks out the messages whose fields are wanted, the
  // second files their values.
  void data_message(const Definition& d, const std::uint8_t* at,
                    std::optional<std::uint32_t> compressed) {
    switch (d.global) {
      case kSessionMessage:
      case kLapMessage:
      case kRecordMessage:
      case kSportMessage:
      case kActivityMessage:
        break;
      default:
        // Only a timestamp of another message matters, for the compressed ones after it.
        for (const FieldDef& f : d.fields) {
          if (f.number == kTimestampField) {
            if (const auto t = field_value(at, f, d.big_endian)) {
              last_timestamp_ = static_cast<std::uint32_t>(*t);
            }
          }
          at += f.size;
        }
        return;
    }
    // One place for each possible field number, so any byte is a valid index and a field not in
    // the message stays empty. If a number is defined twice, the later field counts.
    std::array<std::optional<std::uint64_t>, 256> v;
    for (const FieldDef& f : d.fields) {
      v[f.number] = field_value(at, f, d.big_endian);
      at += f.size;
    }
    std::optional<std::uint64_t> timestamp = v[kTimestampField];
    if (timestamp) {
      // A timestamp field in the message outranks the one from the header and becomes the base for
      // the compressed ones that follow.
      last_timestamp_ = static_cast<std::uint32_t>(*timestamp);
    } else if (compressed) {
      timestamp = *compressed;
    }
    switch (d.global) {
      case kSessionMessage:
        count_up(session_count_, limits::kActivities, "sessions");
        // By position, in the order of Session's members.
        sessions_.push_back({v[session::kStartTime], timestamp, v[session::kSport],
                             v[session::kSubSport], v[session::kTotalElapsedTime],
                             v[session::kTotalTimerTime], v[session::kTotalDistance]});
        break;
      case kLapMessage:
        // Laps are counted against their limit and otherwise not used.
        count_up(laps_, limits::kLaps, "laps");
        break;
      case kRecordMessage:
        count_up(records_, limits::kTrackPoints, "records");
        if (timestamp) {
          // First and last go by order in the file, not by size; records without a time change
          // neither.
          if (!first_record_time_) first_record_time_ = timestamp;
          last_record_time_ = timestamp;
        }
        // A record without a distance keeps the last one known, so a gap at the end does not lose
        // the total.
        if (v[record::kDistance]) last_distance_ = v[record::kDistance];
        break;
      case kSportMessage:
        // Each value is replaced only by one that is present, so a later sport message may fill in
        // just one of them.
        if (v[sport::kSport]) sport_ = v[sport::kSport];
        if (v[sport::kSubSport]) sub_sport_ = v[sport::kSubSport];
        break;
      case kActivityMessage:
        // Both are replaced together, present or not, so that the two clocks always come from the
        // same message.
        activity_time_ = timestamp;
        activity_local_ = v[activity::kLocalTimestamp];
        break;
      default:
        break;
    }
  }

  Stream s_;
  // Also tells file() when the messages end, as nothing in the data itself marks the last one.
  std::size_t left_ = 0;  // data bytes of the file at hand not yet taken
  std::array<Definition, 16> definitions_;
  std::uint32_t last_timestamp_ = 0;
  std::vector<Session> sessions_;
  std::size_t messages_ = 0, session_count_ = 0, laps_ = 0, records_ = 0;
  std::optional<std::uint64_t> first_record_time_, last_record_time_, last_distance_;
  std::optional<std::uint64_t> sport_, sub_sport_;
  std::optional<std::uint64_t> activity_time_, activity_local_;
};

}  // namespace

// Works through each byte in two halves, low one first, with a table of 16 entries. From 0, the
// byte 0x01 gives 0xCC01 after the first half and 0xC0C1 after the second. Passing the last result
// as `crc` goes on from there, so pieces give the same value as the whole.
std::uint16_t fit_crc(const std::uint8_t* bytes, std::size_t n, std::uint16_t crc) {
  static constexpr std::uint16_t kTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                               0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                               0x5000, 0x9C01, 0x8801, 0x4400};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    std::uint16_t t = kTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ kTable[b & 0xF]);
    t = kTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ t ^ kTable[(b >> 4) & 0xF]);
  }
  return crc;
}

// The decoder lives for this one call; the source is read to its end unless an error is thrown.
std::vector<Activity> read_fit(ByteSource& in) {
  return Decoder(in).activities();
}

// Never fails: a number without a row comes back as text, such as "sport 50".
std::string fit_sport_name(int sport) {
  return name_of(kSports, sport, "sport");
}

std::string fit_sub_sport_name(int sub_sport) {
  return name_of(kSubSports, sub_sport, "sub_sport");
}

}  // namespace kelv::formats
