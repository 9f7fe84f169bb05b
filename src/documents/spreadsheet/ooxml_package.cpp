/*
 * Maps the parts of an OOXML package to archive entry names and decodes two small text forms found
 * inside them. A relationships entry is read whole, parsed through an XML handler, and each kept
 * target is resolved to an entry name before it is stored, so a caller can hand it straight back
 * to the archive. Finding the main document is that same read with an empty part name, followed by
 * a test on the end of each type.
 */
#include "documents/spreadsheet/ooxml_package.hpp"

#include "documents/spreadsheet/utf16.hpp"
#include "documents/spreadsheet/xml_reader.hpp"

namespace documents::spreadsheet {
namespace {

constexpr std::size_t kMaxRelationshipsBytes = 16u << 20;

// Holds a view of the part name and a reference to the caller's vector, so both must outlive the
// parse.
class RelationshipsHandler : public XmlHandler {
 public:
  RelationshipsHandler(std::string_view part, std::vector<Relationship>& out) : m_part(part), m_out(out) {}
  void start(XmlName name, const XmlAttributes& attributes) override {
    if (name.local != "Relationship") return;
    const char* id = attributes.find("Id");
    const char* type = attributes.find("Type");
    const char* target = attributes.find("Target");
    const char* mode = attributes.find("TargetMode");
    // An element without one of the three required attributes is dropped silently. An external
    // target is dropped too, since it names no entry of the archive; a missing TargetMode counts
    // as internal.
    if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
    m_out.push_back({id, type, resolve_part(m_part, target)});
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}

 private:
  std::string_view m_part;
  std::vector<Relationship>& m_out;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Pushes the folder's segments and then the target's onto one stack, where ".." pops. With part
// "xl/workbook.xml", "../docProps/app.xml" gives "docProps/app.xml"; a ".." at the root is
// ignored.
std::string resolve_part(std::string_view part, std::string_view target) {
  std::string base;
  if (target.starts_with('/')) {
    target.remove_prefix(1);
  } else {
    auto slash = part.rfind('/');
    if (slash != std::string_view::npos) base = std::string(part.substr(0, slash));
  }
  std::vector<std::string> segments;
  auto push = [&](std::string_view path) {
    while (!path.empty()) {
      auto slash = path.find('/');
      std::string_view segment = path.substr(0, slash);
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.emplace_back(segment);
      }
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  };
  push(base);
  push(target);
  std::string out;
  for (const std::string& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

core::Expected<std::vector<Relationship>> read_relationships(const ZipArchive& archive, std::string_view part) {
  std::string folder, file(part);
  if (auto slash = part.rfind('/'); slash != std::string_view::npos) {
    folder = std::string(part.substr(0, slash + 1));
    file = std::string(part.substr(slash + 1));
  }
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty part gives "_rels/.rels", the
  // entry of the package itself.
  std::string entry = folder + "_rels/" + file + ".rels";
  std::vector<Relationship> out;
  if (!archive.contains(entry)) return out;
  auto text = archive.read_entry(entry, kMaxRelationshipsBytes);
  if (!text) return std::unexpected(text.error());
  RelationshipsHandler handler(part, out);
  if (auto parsed = parse_xml_text(*text, entry, handler); !parsed) return std::unexpected(parsed.error());
  return out;
}

bool has_type(const Relationship& relationship, std::string_view kind) {
  std::string_view type = relationship.type;
  // The strict size test keeps the index of the "/" in range.
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// A failed read and a missing match both give an empty string; the first match wins.
std::string find_office_document(const ZipArchive& archive) {
  auto root = read_relationships(archive, "");
  if (!root) return {};
  for (const Relationship& relationship : *root) {
    if (has_type(relationship, "officeDocument")) return relationship.target;
  }
  return {};
}

std::string unescape_ooxml(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      int value = 0;
      bool ok = true;
      for (std::size_t k = 2; k < 6; ++k) {
        int digit = hex_value(text[i + k]);
        if (digit < 0) ok = false;
        value = value * 16 + digit;
      }
      // Each escape is decoded alone, so one that holds half a surrogate pair stays as written. A
      // bad digit has already spoiled `value`, which `ok` keeps from being used.
      if (ok && !(value >= 0xD800 && value <= 0xDFFF)) {
        append_utf8(out, static_cast<char32_t>(value));
        // Six here and one from the loop pass all seven characters: "_x0041_" becomes "A".
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool parse_cell_reference(std::string_view text, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0, r = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    // Base 26 with digits 1 to 26: "AB" is 1 * 26 + 2 = 28, stored as column 27. The bound keeps
    // the sum from overflowing on long input.
    c = c * 26 + static_cast<std::uint64_t>((text[i] | 0x20) - 'a' + 1);
    if (c > 0xFFFFFFu) return false;
    ++i;
  }
  if (i == 0 || i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    r = r * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (r > 0xFFFFFFFFu) return false;
  }
  // Rows count from 1, so row 0 would wrap below. The outputs are written only on success.
  if (r == 0) return false;
  row = static_cast<std::uint32_t>(r - 1);
  col = static_cast<std::uint32_t>(c - 1);
  return true;
}

}  // namespace documents::spreadsheet
