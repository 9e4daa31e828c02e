/*
 * Feeds a byte source to expat block by block and passes its events on to an XmlHandler. A Context
 * travels through expat as user data and holds the handler, the text gathered so far and any
 * failure the handler raised. Names lose their namespace on the way. parse_xml turns both kinds of
 * failure, the handler's and expat's, into a DecodeError.
 */
#include "formats/xml.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kelv::formats {

namespace {

constexpr char kSeparator = '\x01';  // between a namespace and the local name

// The view runs to the end of `name`, so its data() is still zero-terminated; on_start relies on
// that for attribute names.
std::string_view local_name(const char* name) {
  const std::string_view n(name);
  const std::size_t at = n.rfind(kSeparator);
  return at == n.npos ? n : n.substr(at + 1);
}

struct Context {
  XmlHandler& handler;
  XML_Parser parser;
  std::string text;
  std::vector<const char*> attributes;
  std::string failure;  // thrown by the handler, kept while expat's own frames unwind
};

// Exceptions must not cross expat's C frames: the handler's is held and the parse stopped.
template <class F>
void guarded(Context& c, F f) {
  // Expat may still make some callbacks after XML_StopParser; they must neither reach the handler
  // nor replace the first failure.
  if (!c.failure.empty()) return;
  try {
    f();
  } catch (const DecodeError& e) {
    c.failure = e.what();
    XML_StopParser(c.parser, XML_FALSE);
  }
}

void XMLCALL on_start(void* data, const char* name, const char** attributes) {
  auto& c = *static_cast<Context*>(data);
  // Text before a child is dropped here and the child's own in on_end, so <a>x<b>y</b>z</a> gives
  // "y" for b and "z" for a.
  c.text.clear();
  c.attributes.clear();
  for (const char** a = attributes; *a; a += 2) {
    c.attributes.push_back(local_name(a[0]).data());
    c.attributes.push_back(a[1]);
  }
  c.attributes.push_back(nullptr);
  guarded(c, [&] { c.handler.start(local_name(name), c.attributes.data()); });
}

void XMLCALL on_end(void* data, const char* name) {
  auto& c = *static_cast<Context*>(data);
  guarded(c, [&] { c.handler.end(local_name(name), c.text); });
  c.text.clear();
}

void XMLCALL on_text(void* data, const char* s, int length) {
  // Expat may deliver one text in several pieces, hence the append. The size is checked before it,
  // so the last piece taken can carry the text past 4096 bytes.
  auto& c = *static_cast<Context*>(data);
  // Only short texts matter (times, numbers, names); a long run between elements is not kept.
  if (c.text.size() < 4096) c.text.append(s, static_cast<std::size_t>(length));
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

void parse_xml(ByteSource& in, XmlHandler& handler) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) throw DecodeError("out of memory for the XML parser");
  Context context{handler, parser.get(), {}, {}, {}};
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), kBlock);
    if (!buffer) throw DecodeError("out of memory for the XML parser");
    const std::size_t got = in.read(static_cast<std::uint8_t*>(buffer), kBlock);
    // An empty read marks the final block, which is how expat finds out that a document stopped
    // before its root element was closed.
    if (XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
      // The handler's message goes first, as expat itself would report only that parsing was
      // aborted.
      if (!context.failure.empty()) throw DecodeError(context.failure);
      throw DecodeError("bad XML at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    if (got == 0) return;
  }
}

std::string_view xml_attribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; *a; a += 2) {
    if (name == *a) return a[1];
  }
  return {};
}

}  // namespace kelv::formats

namespace kelv::formats {

std::string_view xml_trimmed(std::string_view t) {
  const std::size_t first = t.find_first_not_of(" \t\r\n");
  if (first == t.npos) return {};
  // "  12 " has its first other character at 2 and its last at 3, so two characters are kept.
  return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<double> xml_number(std::string_view t) {
  t = xml_trimmed(t);
  // std::from_chars takes no leading plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole text, so "12.5km" is refused; from_chars reads "inf" and
  // "nan", which isfinite turns away.
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

}  // namespace kelv::formats
