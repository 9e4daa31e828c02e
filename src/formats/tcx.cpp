/*
 * Turns a TCX document into activities in one streaming pass. read_tcx passes a handler to
 * parse_xml, which calls start and end in document order: start opens an activity and counts
 * against the limits, end adds up the lap totals and stores the finished activity. Both rely on
 * the path of open elements, which start extends and end shortens.
 */
#include "formats/tcx.h"

#include <optional>
#include <string>

#include "formats/xml.h"

namespace kelv::formats {

namespace {

class TcxHandler : public XmlHandler {
 public:
  std::vector<Activity> activities;

  void start(std::string_view name, const char** attributes) override {
    path_.emplace_back(name);
    if (path_.size() == 1 && name != "TrainingCenterDatabase") {
      throw DecodeError("not a TCX file: its root element is <" + std::string(name) + ">");
    }
    if (name == "Activity") {
      count_up(activities_, limits::kActivities, "activities");
      in_activity_ = true;
      activity_ = Activity{};
      activity_.sport = std::string(xml_trimmed(xml_attribute(attributes, "Sport")));
      lap_start_.reset();
      lap_offset_.reset();
    } else if (in_activity_ && name == "Lap" && parent_is("Activity")) {
      // The counters are not reset between activities, so each limit holds for the whole document.
      count_up(laps_, limits::kLaps, "laps");
      const std::string_view start = xml_attribute(attributes, "StartTime");
      // Once a lap has given a start, the StartTime of later laps is not parsed.
      if (!lap_start_ && !start.empty()) {
        lap_start_ = parse_xml_time(start);
        if (!lap_start_) throw DecodeError("a lap's StartTime is not a date and time");
        lap_offset_ = xml_time_offset(start);
      }
    } else if (name == "Trackpoint") {
      count_up(points_, limits::kTrackPoints, "track points");
    }
  }

  void end(std::string_view name, std::string_view text) override {
    if (in_activity_ && name == "Id" && parent_is("Activity")) {
      activity_.start = parse_xml_time(text);
      if (!activity_.start) throw DecodeError("an activity's Id is not a date and time");
      activity_.utc_offset = xml_time_offset(text);
    } else if (in_activity_ && name == "TotalTimeSeconds" && parent_is("Lap")) {
      activity_.moving_seconds += lap_number(text, "TotalTimeSeconds");
    } else if (in_activity_ && name == "DistanceMeters" && parent_is("Lap")) {
      activity_.meters += lap_number(text, "DistanceMeters");
    } else if (in_activity_ && name == "Activity") {
      // Decided only here, when the Id has had its chance to appear; with no lap start either, the
      // activity stays without one.
      if (!activity_.start) {
        activity_.start = lap_start_;
        activity_.utc_offset = lap_offset_;
      }
      activities.push_back(std::move(activity_));
      in_activity_ = false;
    }
    // Popped last, because parent_is expects the closing element still on top.
    path_.pop_back();
  }

 private:
  bool parent_is(std::string_view name) const {
    // With Lap, DistanceMeters on top the parent is Lap; under Trackpoint the same name does not
    // match.
    return path_.size() >= 2 && path_[path_.size() - 2] == name;
  }
  static double lap_number(std::string_view text, std::string_view what) {
    const std::optional<double> v = xml_number(text);
    if (!v || *v < 0) throw DecodeError("a lap's " + std::string(what) + " is not a number");
    return *v;
  }

  std::vector<std::string> path_;
  bool in_activity_ = false;
  Activity activity_;
  std::optional<double> lap_start_;
  std::optional<long> lap_offset_;
  std::size_t activities_ = 0;
  std::size_t laps_ = 0;
  std::size_t points_ = 0;
};

}  // namespace

std::vector<Activity> read_tcx(ByteSource& in) {
  TcxHandler handler;
  parse_xml(in, handler);
  // A member is not moved implicitly on return; without std::move the list would be copied.
  return std::move(handler.activities);
}

}  // namespace kelv::formats
