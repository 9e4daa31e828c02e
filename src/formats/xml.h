// XML documents streamed through expat, so that a file of any size is read in blocks.
#pragma once

#include <optional>
#include <string_view>

#include "formats/activity.h"

namespace kelv::formats {

// Element names reach the handler without their namespace: "trkpt" for gpx:trkpt.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // attributes: name, value, name, value, ..., nullptr (local names too).
  virtual void start(std::string_view name, const char** attributes) = 0;
  // `text`: the character data directly inside the element since its last child.
  virtual void end(std::string_view name, std::string_view text) = 0;
};

// Throws DecodeError "bad XML at line L: REASON" for a document that is not well-formed, one
// that ends early included, and whatever the source throws.
void parse_xml(ByteSource& in, XmlHandler& handler);

// The attribute's value, or an empty view.
std::string_view xml_attribute(const char** attributes, std::string_view name);

// The text without the blanks around it.
std::string_view xml_trimmed(std::string_view text);
// A decimal number (xsd:double without INF and NaN), blanks around it allowed.
std::optional<double> xml_number(std::string_view text);

}  // namespace kelv::formats
