#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "documents/spreadsheet/zip_archive.hpp"

namespace documents::spreadsheet {

// How names reach the handler: with their namespace URI resolved, or as written with the prefix in
// place of the URI, which parses faster where the prefixes cannot be mistaken (OOXML parts).
enum class XmlNames { resolved, prefixed };

// An element or attribute name split into its namespace (empty when it has none) and its local
// name.
struct XmlName {
  std::string_view ns;
  std::string_view local;
};

// The attributes of a start tag as expat hands them over.
class XmlAttributes {
 public:
  XmlAttributes(const char** list, char separator) : m_list(list), m_separator(separator) {}
  // The value of the attribute with that local name (and namespace, when one is given).
  const char* find(std::string_view local, std::string_view ns = {}) const;

 private:
  const char** m_list;
  char m_separator;
};

// Receives the events of a streamed document.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(XmlName name, const XmlAttributes& attributes) = 0;
  virtual void end(XmlName name) = 0;
  virtual void text(std::string_view text) = 0;
  // A handler that finds the content wrong says so here; parsing stops with this text.
  std::string failure;
};

// Streams one archive entry through expat (namespaces resolved, unknown entities skipped). Error:
// "Could not parse {entry}: {expat's text} at line {}, column {}", the handler's failure, or the
// archive's text.
core::Expected<void> parse_xml_entry(const ZipArchive& archive, std::string_view entry, XmlHandler& handler,
                                     XmlNames names = XmlNames::resolved);

// The same for text held in memory, named `name` in errors.
core::Expected<void> parse_xml_text(std::string_view text, std::string_view name, XmlHandler& handler,
                                    XmlNames names = XmlNames::resolved);

}  // namespace documents::spreadsheet
