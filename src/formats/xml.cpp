#include "formats/xml.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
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
  std::size_t text_length = 0;  // of the run at hand, of which `text` keeps the first part
  std::size_t depth = 0;
  long long consumed = 0;  // bytes of the document that expat has reported on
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

void reported(Context& c) {
  c.consumed = std::max<long long>(
      c.consumed, XML_GetCurrentByteIndex(c.parser) + XML_GetCurrentByteCount(c.parser));
}

void XMLCALL on_start(void* data, const char* name, const char** attributes) {
  auto& c = *static_cast<Context*>(data);
  reported(c);
  c.text.clear();
  c.text_length = 0;
  c.attributes.clear();
  guarded(c, [&] {
    count_up(c.depth, limits::kXmlDepth, "levels of XML elements");
    for (const char** a = attributes; *a; a += 2) {
      if (std::strlen(a[1]) > limits::kXmlAttribute) {
        throw LimitError("an XML attribute longer than " +
                          std::to_string(limits::kXmlAttribute >> 10) + " KiB");
      }
      c.attributes.push_back(local_name(a[0]).data());
      c.attributes.push_back(a[1]);
    }
    c.attributes.push_back(nullptr);
    c.handler.start(local_name(name), c.attributes.data());
  });
}

void XMLCALL on_end(void* data, const char* name) {
  auto& c = *static_cast<Context*>(data);
  reported(c);
  guarded(c, [&] { c.handler.end(local_name(name), c.text); });
  --c.depth;
  c.text.clear();
  c.text_length = 0;
}

void XMLCALL on_text(void* data, const char* s, int length) {
  auto& c = *static_cast<Context*>(data);
  reported(c);
  const auto n = static_cast<std::size_t>(length);
  c.text_length += n;
  guarded(c, [&] {
    if (c.text_length > limits::kXmlText) {
      throw LimitError("an XML text longer than " + std::to_string(limits::kXmlText >> 20) +
                        " MiB");
    }
  });
  // Only short texts matter (times, numbers, names); a long run between elements is not kept.
  if (c.text.size() < 4096) c.text.append(s, n);
}

// Comments, declarations and the like: only where expat has got to matters.
void XMLCALL on_other(void* data, const char*, int) {
  reported(*static_cast<Context*>(data));
}

// The 8-bit encodings that files declare and expat does not know by itself: windows-1252 and
// ISO-8859-15 differ from ISO-8859-1 in a few places (the bytes that windows-1252 leaves
// undefined stand for themselves, as Windows reads them).
struct Remap {
  std::uint8_t byte;
  std::uint16_t code_point;
};
constexpr Remap kWindows1252[] = {
    {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
    {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}};
constexpr Remap kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                             {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

int XMLCALL on_unknown_encoding(void*, const XML_Char* name, XML_Encoding* info) {
  std::string key;
  for (const char* p = name; *p; ++p) {
    const char ch = *p;
    if (ch >= 'A' && ch <= 'Z') {
      key += static_cast<char>(ch - 'A' + 'a');
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      key += ch;
    }
  }
  std::span<const Remap> remap;
  if (key == "windows1252" || key == "cp1252" || key == "xcp1252") {
    remap = kWindows1252;
  } else if (key == "iso885915" || key == "latin9") {
    remap = kLatin9;
  } else if (key != "latin1" && key != "iso88591" && key != "l1" && key != "cp819") {
    return XML_STATUS_ERROR;
  }
  for (int b = 0; b < 256; ++b) info->map[b] = b;
  for (const Remap& r : remap) info->map[r.byte] = r.code_point;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

bool blank(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

}  // namespace

void parse_xml(ByteSource& in, XmlHandler& handler) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) throw DecodeError("out of memory for the XML parser");
  Context context{handler, parser.get(), {}, 0, 0, 0, {}, {}};
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetDefaultHandlerExpand(parser.get(), on_other);
  XML_SetUnknownEncodingHandler(parser.get(), on_unknown_encoding, nullptr);
  constexpr std::size_t kBlock = 64 * 1024;
  long long fed = 0;
  bool started = false;  // past the blanks some exporters write before the declaration
  for (;;) {
    auto* buffer = static_cast<std::uint8_t*>(XML_GetBuffer(parser.get(), kBlock));
    if (!buffer) throw DecodeError("out of memory for the XML parser");
    std::size_t got = in.read(buffer, kBlock);
    if (!started && got > 0) {
      std::size_t skip = 0;
      while (skip < got && blank(buffer[skip])) ++skip;
      if (skip == got) continue;
      std::memmove(buffer, buffer + skip, got - skip);
      got -= skip;
      started = true;
    }
    if (XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
      if (!context.failure.empty()) throw DecodeError(context.failure);
      throw DecodeError("bad XML at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    fed += static_cast<long long>(got);
    // A token expat is still collecting is scanned again with every block: past a limit it is
    // refused, so that the time stays linear in the file.
    if (fed - context.consumed > static_cast<long long>(limits::kXmlToken)) {
      throw LimitError("an XML tag, comment or declaration longer than " +
                        std::to_string(limits::kXmlToken >> 20) + " MiB");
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
