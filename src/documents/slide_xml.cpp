/*
 * Pulls the text of one slide's XML out as paragraphs and tables. The input is first filtered down
 * to references the parser can resolve by itself, then fed to expat in one call. Expat's callbacks
 * drive a single state object: character data gathers in a pending buffer, the end of a text
 * element moves it to the current paragraph or cell, and finished paragraphs and tables become
 * blocks in document order. Elements are matched by local name, whatever their prefix. Exceeding a
 * limit sets a flag that stops the parser and outranks its own error.
 */
#include "documents/slide_xml.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <memory>
#include <optional>

#include "core/utf8_text.hpp"
#include "documents/markdown_table.hpp"

namespace documents {
namespace {

// Cuts at the last colon, so "a:tbl" and "tbl" both give "tbl"; the namespace behind the prefix is
// not looked at.
std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Bytes from 0x80 up count, as the non-ASCII characters of a UTF-8 name consist of them.
bool is_reference_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '-' ||
         u == '.' || u == ':' || u == '#' || u >= 0x80;
}

// A character that XML allows: #x9, #xA, #xD, #x20-#xD7FF, #xE000-#xFFFD, #x10000-#x10FFFF.
bool is_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The name between "&" and ";" stays when the reader can resolve it on its own: one of the five
// predefined entities, or a character reference to a character XML allows.
bool keeps_reference(std::string_view name) {
  if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return true;
  if (name.size() < 2 || name[0] != '#') return false;
  std::string_view digits = name.substr(1);
  int base = 10;
  if (digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  std::uint32_t value = 0;
  // Overflow and leftover characters both fail. "#x41" gives 65 and stays; "#20" is 0x14, which
  // XML does not allow, and is dropped.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return error == std::errc() && end == digits.data() + digits.size() && is_xml_char(value);
}

// Slides are read the way a reader that reports references as events of their own reads them:
// every entity other than the five predefined ones, and every character reference to no valid
// character, is dropped without error. Doing that before expat sees the text also means that no
// entity declared in the document is ever expanded. Comments, CDATA sections, processing
// instructions and declarations pass unchanged; a "&" that does not begin a reference stays, and
// expat reports it.
std::string drop_unresolvable_references(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  std::size_t i = 0, n = xml.size();
  // A construct without its end marker is copied to the end of the text, so expat still sees it
  // unclosed.
  auto copy_through = [&](std::string_view end) {
    std::size_t found = xml.find(end, i);
    std::size_t stop = found == std::string_view::npos ? n : found + end.size();
    out.append(xml.substr(i, stop - i));
    i = stop;
  };
  // Handles the "&" at `i` and moves `i` forward on both paths, which the loops calling it need to
  // make progress.
  auto reference = [&] {
    // A name may have up to 64 bytes. A longer one, an empty one or one without ";" is treated as
    // a bare "&".
    std::size_t j = i + 1;
    while (j < n && j - i <= 64 && is_reference_char(xml[j])) ++j;
    if (j < n && xml[j] == ';' && j > i + 1) {
      std::string_view name = xml.substr(i + 1, j - i - 1);
      if (keeps_reference(name)) out.append(xml.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      out += '&';
      ++i;
    }
  };
  while (i < n) {
    char c = xml[i];
    if (c == '&') {
      reference();
    } else if (c != '<') {
      out += c;
      ++i;
    } else if (xml.substr(i, 4) == "<!--") {
      copy_through("-->");
    } else if (xml.substr(i, 9) == "<![CDATA[") {
      copy_through("]]>");
    } else if (xml.substr(i, 2) == "<?") {
      copy_through("?>");
    } else if (xml.substr(i, 2) == "<!") {
      // A declaration, with an internal subset in brackets and quoted literals.
      int depth = 0;
      // A ">" inside a literal or the bracketed subset does not end the declaration, so both are
      // tracked. In a DOCTYPE whose brackets hold ENTITY lines, only the ">" after the "]" ends
      // it.
      char quote = 0;
      std::size_t j = i + 2;
      for (; j < n; ++j) {
        char d = xml[j];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '[') {
          ++depth;
        } else if (d == ']') {
          --depth;
        } else if (d == '>' && depth <= 0) {
          break;
        }
      }
      std::size_t stop = j < n ? j + 1 : n;
      out.append(xml.substr(i, stop - i));
      i = stop;
    } else {
      // A tag: references in its quoted attribute values are filtered too.
      out += c;
      ++i;
      // A ">" within a quoted value is plain text and does not end the tag.
      char quote = 0;
      while (i < n) {
        char d = xml[i];
        if (quote && d == '&') {
          reference();
          continue;
        }
        out += d;
        ++i;
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '>') {
          break;
        }
      }
    }
  }
  return out;
}

// Trims, allows one "+" and demands digits to the end: " +2 " gives 2, while "2x", an empty text
// and an overflowing number give none.
std::optional<std::size_t> parse_span(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The state of one walk over a slide.
struct Walk {
  // The limits and the input are borrowed and must outlive the walk. `input` must be the very text
  // expat is given, since expat's byte offsets index into it.
  const SlideLimits& limits;
  std::string_view input;
  XML_Parser parser = nullptr;

  // Character data not yet assigned to a paragraph or cell; expat may deliver one text in several
  // calls.
  std::string pending;
  std::string paragraph;
  std::string cell;
  std::vector<std::string> row;
  std::vector<std::vector<std::string>> rows;
  bool in_table = false;
  std::size_t span = 1;
  // The open cell continues a horizontal merge, so its text is dropped.
  bool merged = false;
  std::vector<SlideBlock> blocks;

  std::vector<bool> empty_elements;  // per open element: was it a self-closing tag
  // Cells of all the slide's tables so far, spans included.
  std::size_t cells = 0;
  bool too_large = false;

  void stop_too_large() {
    too_large = true;
    XML_StopParser(parser, XML_FALSE);
  }

  // Joins pieces with one space: "Hello " and "world" become "Hello world". A blank piece adds
  // nothing, and `pending` ends up empty either way.
  static void append_text_piece(std::string& pending, std::string& target) {
    std::string piece(core::trim_white_space(pending));
    pending.clear();
    if (piece.empty()) return;
    if (!target.empty() && target.back() != ' ') target += ' ';
    target += piece;
  }

  // Works on `paragraph` alone, so text still in `pending` must be moved there first. A blank
  // paragraph makes no block.
  void flush_paragraph() {
    std::string_view text = core::trim_white_space(paragraph);
    if (!text.empty()) blocks.push_back(SlideParagraph{escape_markdown_cell(text)});
    paragraph.clear();
  }

  static const char* attribute(const XML_Char** attributes, std::string_view name) {
    for (const XML_Char** a = attributes; *a; a += 2) {
      if (local_name(a[0]) == name) return a[1];
    }
    return nullptr;
  }

  // Expat reports an empty tag as a start and an end like any other element, so the source is
  // consulted: the byte before the closing ">" tells. For a 6-byte tag at offset 10, `last` is 16
  // and the slash is sought at 14.
  bool is_self_closing() const {
    XML_Index index = XML_GetCurrentByteIndex(parser);
    int count = XML_GetCurrentByteCount(parser);
    if (index < 0 || count < 2) return false;
    auto last = static_cast<std::size_t>(index) + static_cast<std::size_t>(count);
    return last <= input.size() && input[last - 2] == '/';
  }

  void start(std::string_view name, const XML_Char** attributes) {
    // Checked before the push, so at most max_depth elements are open at once.
    if (empty_elements.size() >= limits.max_depth) return stop_too_large();
    bool empty = is_self_closing();
    // Pushed for self-closing tags too, as end() pops once per element. Such a tag has no other
    // effect: an empty "p" closes no paragraph.
    empty_elements.push_back(empty);
    if (empty) return;
    std::string_view local = local_name(name);
    if (local == "p") {
      // A cell holds a single text, so its paragraphs are joined by a space. Outside a table, a
      // new paragraph closes the one before.
      if (in_table) {
        if (!core::is_blank(cell)) cell += ' ';
      } else {
        append_text_piece(pending, paragraph);
        flush_paragraph();
      }
    } else if (local == "tbl") {
      // Text from before the table becomes a block first, which keeps document order.
      append_text_piece(pending, paragraph);
      flush_paragraph();
      rows.clear();
      row.clear();
      in_table = true;
    } else if (local == "tr") {
      if (in_table) row.clear();
    } else if (local == "tc" && in_table) {
      // Moves and then clears, so that text from before this cell does not end up in it.
      append_text_piece(pending, cell);
      cell.clear();
      span = 1;
      // A missing, zero or unreadable gridSpan counts as 1.
      if (const char* value = attribute(attributes, "gridSpan")) {
        std::optional<std::size_t> parsed = parse_span(value);
        if (parsed && *parsed > 0) span = *parsed;
      }
      if (span > limits.max_grid_span) return stop_too_large();
      const char* merge = attribute(attributes, "hMerge");
      merged = merge && core::trim_white_space(merge) == "1";
    }
  }

  void end(std::string_view name) {
    bool empty = !empty_elements.empty() && empty_elements.back();
    if (!empty_elements.empty()) empty_elements.pop_back();
    if (empty) return;
    std::string_view local = local_name(name);
    if (local == "t") {
      append_text_piece(pending, in_table ? cell : paragraph);
      return;
    }
    if (!in_table) return;
    if (local == "tc") {
      // A continuation adds no column; the columns come from the gridSpan of the cell that began
      // the merge.
      if (merged) {
        merged = false;
        span = 1;
        return;
      }
      append_text_piece(pending, cell);
      // The span is counted and tested before the row grows, so the limits hold before any padding
      // is allocated.
      cells += span;
      if (cells > limits.max_cells || row.size() + span > limits.max_grid_span) return stop_too_large();
      row.push_back(std::move(cell));
      cell.clear();
      // Pads with empty cells to keep later columns in place: a span of 3 gives the text and 2
      // empty cells.
      row.resize(row.size() + span - 1);
      merged = false;
      span = 1;
    } else if (local == "tr") {
      bool kept = false;
      // A row with only blank cells is left out, and a table left without rows makes no block.
      for (const std::string& text : row) kept = kept || !core::is_blank(text);
      if (kept) rows.push_back(std::move(row));
      row.clear();
    } else if (local == "tbl") {
      if (!rows.empty()) blocks.push_back(SlideTable{std::move(rows)});
      rows.clear();
      row.clear();
      in_table = false;
    }
  }
};

// Expat may still call back after a stop; nothing more is collected then.
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* walk = static_cast<Walk*>(data);
  if (!walk->too_large) walk->start(name, attributes);
}
void XMLCALL on_end(void* data, const XML_Char* name) {
  auto* walk = static_cast<Walk*>(data);
  if (!walk->too_large) walk->end(name);
}
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  auto* walk = static_cast<Walk*>(data);
  if (!walk->too_large) walk->pending.append(text, static_cast<std::size_t>(length));
}
void XMLCALL on_skipped_entity(void*, const XML_Char*, int) {}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

core::Expected<std::vector<SlideBlock>> slide_xml_to_markdown(std::string_view xml, const SlideLimits& limits) {
  std::string filtered = drop_unresolvable_references(xml);
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return core::fail("Could not parse slide XML: out of memory");
  Walk walk{.limits = limits, .input = filtered, .parser = parser.get()};
  XML_SetUserData(parser.get(), &walk);
  // Makes expat behave as if there were an external DTD, so that an undeclared entity can be
  // skipped instead of failing the parse. It has to be set before parsing starts.
  XML_UseForeignDTD(parser.get(), XML_TRUE);
  XML_SetSkippedEntityHandler(parser.get(), on_skipped_entity);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  // XML_Parse takes the length as an int, so a longer text must be refused before the cast.
  if (filtered.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return core::fail(kPresentationTooLarge);
  XML_Status status = XML_Parse(parser.get(), filtered.data(), static_cast<int>(filtered.size()), XML_TRUE);
  // Tested before the status, because a stopped parser returns an error status too.
  if (walk.too_large) return core::fail(kPresentationTooLarge);
  if (status != XML_STATUS_OK) {
    // Expat counts lines from 1 but columns from 0, hence the + 1 on the column alone.
    return core::fail(fmt::format(
        "Could not parse slide XML: {} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser.get())),
        XML_GetCurrentLineNumber(parser.get()), XML_GetCurrentColumnNumber(parser.get()) + 1));
  }
  // No further paragraph start follows the last paragraph, so it is flushed here.
  walk.flush_paragraph();
  return std::move(walk.blocks);
}

}  // namespace documents
