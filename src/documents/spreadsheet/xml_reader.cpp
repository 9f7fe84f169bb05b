/*
 * Streams XML through expat into an XmlHandler, from a ZIP entry or from text in memory. Both
 * entry points build a Parser, feed it in pieces and end with an empty piece marked as last. Expat
 * then calls back with each tag and run of text, names are split into namespace and local part,
 * and the handler gets views of them. A failure the handler records stops the parse and becomes
 * the returned error.
 */
#include "documents/spreadsheet/xml_reader.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>

namespace documents::spreadsheet {
namespace {

// XML 1.0 forbids this character in a document, so it cannot occur inside a namespace URI and the
// first one in a name is the one expat inserted.
constexpr char kSeparator = '\x01';

// Splits at the first separator: with ':' the name "x:row" gives ns "x" and local "row", while
// "row" gives an empty ns. Both views point into `name` and are valid only as long as it is.
XmlName split_name(const char* name, char separator) {
  std::string_view text(name);
  auto at = text.find(separator);
  if (at == std::string_view::npos) return {{}, text};
  return {text.substr(0, at), text.substr(at + 1)};
}

// Owns the expat parser and frees it in the destructor. Expat keeps the address of this object as
// its user data, so the object must stay where it was built.
struct Parser {
  XML_Parser parser;
  XmlHandler* handler;
  std::string name;
  char separator;

  Parser(XmlHandler& h, std::string_view entry, XmlNames names)
      : parser(names == XmlNames::resolved ? XML_ParserCreateNS(nullptr, kSeparator) : XML_ParserCreate(nullptr)),
        handler(&h),
        separator(names == XmlNames::resolved ? kSeparator : ':') {
    name = entry;
    // A foreign DTD lets expat skip entities that no DTD declares instead of failing on them.
    XML_UseForeignDTD(parser, XML_TRUE);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* element, const XML_Char** attributes) {
          auto* self = static_cast<Parser*>(data);
          self->handler->start(split_name(element, self->separator), XmlAttributes(attributes, self->separator));
          // Expat's callbacks return nothing, so stopping the parser is how a handler's failure
          // reaches feed(), where XML_Parse then reports an error.
          if (!self->handler->failure.empty()) XML_StopParser(self->parser, XML_FALSE);
        },
        [](void* data, const XML_Char* element) {
          auto* self = static_cast<Parser*>(data);
          self->handler->end(split_name(element, self->separator));
          if (!self->handler->failure.empty()) XML_StopParser(self->parser, XML_FALSE);
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
      static_cast<Parser*>(data)->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
    });
  }
  ~Parser() { XML_ParserFree(parser); }

  core::Expected<void> feed(const char* data, std::size_t size, bool last) {
    if (XML_Parse(parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK) return {};
    // A stop asked for by the handler also arrives as an expat error, so the handler's own text
    // has to be looked at first.
    if (!handler->failure.empty()) return core::fail(handler->failure);
    // Expat counts columns from 0 and lines from 1, hence the 1 added to the column alone.
    return core::fail(fmt::format("Could not parse {}: {} at line {}, column {}", name,
                                  XML_ErrorString(XML_GetErrorCode(parser)), XML_GetCurrentLineNumber(parser),
                                  XML_GetCurrentColumnNumber(parser) + 1));
  }
};

}  // namespace

const char* XmlAttributes::find(std::string_view local, std::string_view ns) const {
  // The list alternates names and values and ends with a null pointer. Without `ns` the first
  // attribute with the local name wins, whatever its namespace.
  for (const char** at = m_list; *at; at += 2) {
    XmlName name = split_name(at[0], m_separator);
    if (name.local == local && (ns.empty() || name.ns == ns)) return at[1];
  }
  return nullptr;
}

core::Expected<void> parse_xml_entry(const ZipArchive& archive, std::string_view entry, XmlHandler& handler,
                                     XmlNames names) {
  auto file = archive.open_entry(entry);
  if (!file) return std::unexpected(file.error());
  Parser parser(handler, entry, names);
  auto buffer = std::make_unique<char[]>(1 << 16);
  while (true) {
    auto n = file->read(buffer.get(), 1 << 16);
    if (!n) return std::unexpected(n.error());
    // The read that returns 0 bytes is fed too, as the last piece: only then does expat report a
    // document that ends with elements still open.
    if (auto fed = parser.feed(buffer.get(), *n, *n == 0); !fed) return fed;
    if (*n == 0) return {};
  }
}

core::Expected<void> parse_xml_text(std::string_view text, std::string_view name, XmlHandler& handler, XmlNames names) {
  Parser parser(handler, name, names);
  // expat takes an int length; feed large texts in pieces.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    if (auto fed = parser.feed(text.data() + at, std::min(kPiece, text.size() - at), false); !fed) return fed;
  }
  // An empty text skips the loop and comes straight here, where expat fails it for having no root
  // element.
  return parser.feed("", 0, true);
}

}  // namespace documents::spreadsheet
