/*
 * Turns GPX XML into activities in one streaming pass. parse_xml() sends start and end events to a
 * handler that keeps the path of open elements and the track, segment and point in progress. A
 * point opens with its coordinates, gets its time from a child element, and is added to the
 * track's totals when it closes. Finished tracks collect in a list that read_gpx() moves out to
 * its caller.
 */
#include "formats/gpx.h"

#include <cmath>
#include <optional>
#include <string>

#include "formats/xml.h"

namespace kelv::formats {

namespace {

class GpxHandler : public XmlHandler {
 public:
  std::vector<Activity> activities;

  void start(std::string_view name, const char** attributes) override {
    path_.emplace_back(name);
    if (path_.size() == 1 && name != "gpx") {
      throw DecodeError("not a GPX file: its root element is <" + std::string(name) + ">");
    }
    if (name == "trk" && depth_of("gpx") == 0) {
      count_up(tracks_, limits::kActivities, "tracks");
      in_track_ = true;
      track_ = Activity{};
    } else if (in_track_ && name == "trkseg" && parent_is("trk")) {
      in_segment_ = true;
      // Without this reset the segment's first point would be measured from the last point of the
      // segment before, adding the gap to the distance.
      previous_.reset();
      first_time_.reset();
      last_time_.reset();
    } else if (in_segment_ && name == "trkpt" && parent_is("trkseg")) {
      count_up(points_, limits::kTrackPoints, "track points");
      const std::optional<double> lat = xml_number(xml_attribute(attributes, "lat"));
      const std::optional<double> lon = xml_number(xml_attribute(attributes, "lon"));
      if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) {
        throw DecodeError("a track point has no valid lat and lon");
      }
      point_ = Point{*lat, *lon};
      // A point without a time must not inherit the time of the point before it.
      point_time_.reset();
    }
  }

  void end(std::string_view name, std::string_view text) override {
    if (point_ && name == "time" && parent_is("trkpt")) {
      point_time_ = parse_xml_time(text);
      if (!point_time_) throw DecodeError("a track point's time is not a date and time");
      point_offset_ = xml_time_offset(text);
    } else if (point_ && name == "trkpt" && parent_is("trkseg")) {
      if (previous_) {
        track_.meters +=
            great_circle_meters(previous_->lat, previous_->lon, point_->lat, point_->lon);
      }
      previous_ = point_;
      point_.reset();
      if (point_time_) {
        if (!first_time_) first_time_ = point_time_;
        last_time_ = point_time_;
        // The first point that has a time sets the start, even when untimed points came before it;
        // the offset is taken from that same point.
        if (!track_.start) {
          track_.start = point_time_;
          track_.utc_offset = point_offset_;
        }
      }
    } else if (in_segment_ && name == "trkseg") {
      // Segments timed 0 to 600 s and 900 to 1200 s add 600 and 300, so 900 s in all; a segment
      // without times adds nothing.
      if (first_time_) track_.moving_seconds += *last_time_ - *first_time_;
      in_segment_ = false;
    } else if (in_track_ && name == "type" && parent_is("trk")) {
      track_.sport = std::string(xml_trimmed(text));
    } else if (in_track_ && name == "trk" && depth_of("gpx") == 0) {
      activities.push_back(std::move(track_));
      in_track_ = false;
    }
    // Popped last, since the parent checks above expect the closing element to be still at the end
    // of the path.
    path_.pop_back();
  }

 private:
  struct Point {
    double lat;
    double lon;
  };

  // Whether the element now open (or closing) sits directly in `name`.
  bool parent_is(std::string_view name) const {
    return path_.size() >= 2 && path_[path_.size() - 2] == name;
  }
  // How many levels below the root <gpx> the element's parent is (0: directly in gpx).
  long depth_of(std::string_view root) const {
    return path_.size() >= 2 && path_[0] == root ? static_cast<long>(path_.size()) - 2 : -1;
  }

  std::vector<std::string> path_;
  bool in_track_ = false;
  bool in_segment_ = false;
  Activity track_;
  std::optional<Point> point_;
  std::optional<double> point_time_;
  std::optional<long> point_offset_;
  std::size_t tracks_ = 0;
  std::size_t points_ = 0;
  std::optional<Point> previous_;
  std::optional<double> first_time_;
  std::optional<double> last_time_;
};

}  // namespace

double great_circle_meters(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadians = 3.14159265358979323846 / 180;
  const double p1 = lat1 * kRadians;
  const double p2 = lat2 * kRadians;
  const double dp = p2 - p1;
  const double dl = (lon2 - lon1) * kRadians;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift a just above 1 for nearly opposite points, where asin would give NaN. One
  // degree of longitude on the equator gives a = 0.0000762 and about 111195 m.
  return 2 * kEarthRadiusMeters * std::asin(std::sqrt(std::min(1.0, a)));
}

std::vector<Activity> read_gpx(ByteSource& in) {
  GpxHandler handler;
  parse_xml(in, handler);
  return std::move(handler.activities);
}

}  // namespace kelv::formats
