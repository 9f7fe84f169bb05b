/*
 * Checks how a page URL becomes a response: the path is taken from the URL, looked up with
 * fallbacks, and the stored Brotli stream is unpacked and given a content type. The fixture
 * compresses small files at run time and builds a PageTable over them, so the requests go through
 * real decompression. The strings behind the table must outlive it, as the entries only point into
 * them. Separate tests take an empty table, a damaged stream and the content type rules on their
 * own.
 */
#include "config/page_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

constexpr std::string_view kOrigin = "kelto://localhost";

// The signature bytes come first; "rest" makes the body longer than the signature, so the body
// test also sees what follows it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
// The explicit length is needed: the first byte is NUL, so without it the string would be empty.
const std::string kWasm = std::string("\0asm\1\0\0\0", 8);
// Here the length keeps the closing NUL as the fourth byte.
const std::string kGzip = std::string("\x1f\x8b\x08\0", 4);

// A table of real Brotli streams, kept alive with the strings they point into.
class TestTable {
 public:
  void add(std::string path, const std::string& plain) {
    // On entry size is the room in the output buffer; the encoder overwrites it with the real
    // length, which the resize below then uses.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    // A failed ASSERT only leaves add(), not the calling test. It comes before the three
    // push_backs, so the lists never hold half an entry.
    ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    m_paths.push_back(std::move(path));
    m_streams.push_back(std::move(out));
    // The entry points at the strings just stored, so it has to be made after both push_backs and
    // from back(), not from the moved-from locals.
    m_files.push_back(config::PageFile{
        m_paths.back(), {reinterpret_cast<const std::uint8_t*>(m_streams.back().data()), m_streams.back().size()}});
  }
  // The table's entries point into this object's strings, so the object has to live as long as the
  // table is used.
  config::PageTable table() const { return config::PageTable(m_files); }

 private:
  // Lists rather than vectors, because a list never moves its elements. A growing vector would
  // move the strings, and a short string keeps its text inside itself, so earlier entries would be
  // left pointing at freed memory.
  std::list<std::string> m_paths;
  std::list<std::string> m_streams;
  std::vector<config::PageFile> m_files;
};

// Gives each test a fresh table of ten files. They include the page document, an about.html, an
// index.html in a folder and a name with a space, so each fallback step has something to hit.
class PageRequest : public testing::Test {
 protected:
  void SetUp() override {
    m_files.add("/index.html", "<!doctype html><div id=root></div>");
    m_files.add("/assets/index-Bxh54JO8.js", "export {};");
    m_files.add("/assets/index-DEuOSJw6.css", "body{}");
    m_files.add("/kelto-icon.png", kPng);
    m_files.add("/demo-preview.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    m_files.add("/tesseract/core/tesseract-core-lstm.wasm", kWasm);
    m_files.add("/tesseract/lang/eng.traineddata.gz", kGzip);
    m_files.add("/about.html", "<p>about</p>");
    m_files.add("/docs/index.html", "<p>docs</p>");
    m_files.add("/space name.txt", "spaced");
    // Comes last, when m_files has all its entries.
    m_table = m_files.table();
  }

  // Sends one URL through the lookup without a miss callback. A failure is recorded with the URL
  // and its error text, then an empty response is returned, so a loop over many rows goes on to
  // the next one.
  config::PageResponse answer(std::string_view url) {
    auto response = config::answer_page_request(m_table, url, kOrigin);
    EXPECT_TRUE(response) << url << ": " << response.error().message;
    return response.value_or(config::PageResponse{});
  }

  // Declared before m_table, so it is destroyed after it and the table never outlives its strings.
  TestTable m_files;
  config::PageTable m_table;
};

// One request and its answer: path is the file that was served in the end, which differs from the
// path in the URL when a fallback was used.
struct Lookup {
  const char* url;
  const char* path;
  const char* content_type;
};

// Query and fragment are cut off before the lookup, even with a '?' inside the fragment. For
// "/%41ssets%2" the first escape decodes to 'A' and the cut-off "%2" stays, giving "/Assets%2",
// which no file has, so the page document is served. The content type belongs to the served file:
// the missing here.js answers text/html.
TEST_F(PageRequest, FindsTheFileOrFallsBack) {
  const Lookup cases[] = {
      {"kelto://localhost/index.html?view=radial", "/index.html", "text/html"},
      {"kelto://localhost/index.html#top", "/index.html", "text/html"},
      {"kelto://localhost/index.html?view=main#x?y", "/index.html", "text/html"},
      {"kelto://localhost", "/index.html", "text/html"},
      {"kelto://localhost/", "/index.html", "text/html"},
      {"kelto://localhost/?view=pin", "/index.html", "text/html"},
      {"kelto://localhost/assets/index-Bxh54JO8.js", "/assets/index-Bxh54JO8.js", "text/javascript"},
      {"kelto://localhost/assets/index-DEuOSJw6.css", "/assets/index-DEuOSJw6.css", "text/css"},
      {"kelto://localhost/kelto-icon.png", "/kelto-icon.png", "image/png"},
      {"kelto://localhost/demo-preview.svg", "/demo-preview.svg", "image/svg+xml"},
      {"kelto://localhost/tesseract/core/tesseract-core-lstm.wasm", "/tesseract/core/tesseract-core-lstm.wasm",
       "application/wasm"},
      {"kelto://localhost/tesseract/lang/eng.traineddata.gz", "/tesseract/lang/eng.traineddata.gz", "application/gzip"},
      // ".html" and "/index.html" are tried before the page document.
      {"kelto://localhost/about", "/about.html", "text/html"},
      {"kelto://localhost/docs", "/docs/index.html", "text/html"},
      {"kelto://localhost/docs/", "/docs/index.html", "text/html"},
      // A folder with a trailing slash, a missing language and a stray path end at the document.
      {"kelto://localhost/assets/", "/index.html", "text/html"},
      {"kelto://localhost/tesseract/lang/fra.traineddata.gz", "/index.html", "text/html"},
      {"kelto://localhost/nothing/here.js", "/index.html", "text/html"},
      // Percent-decoded before the lookup; a broken escape stays as it is.
      {"kelto://localhost/space%20name.txt", "/space name.txt", "text/plain"},
      {"kelto://localhost/%41ssets%2", "/index.html", "text/html"},
      // Another origin names no page file.
      {"https://example.com/assets/index-Bxh54JO8.js", "/index.html", "text/html"},
  };
  for (const auto& row : cases) {
    auto response = answer(row.url);
    EXPECT_EQ(response.path, row.path) << row.url;
    EXPECT_EQ(response.content_type, row.content_type) << row.url;
  }
}

// The table holds compressed streams, so equality with the original strings shows that the body
// has been unpacked, including the binary PNG bytes.
TEST_F(PageRequest, AnswersThePlainBytes) {
  auto icon = answer("kelto://localhost/kelto-icon.png");
  EXPECT_EQ(std::string(icon.body.begin(), icon.body.end()), kPng);
  auto page = answer("kelto://localhost/index.html?view=main");
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<!doctype html><div id=root></div>");
}

// For "/assets/" the trailing slash is dropped first, then "/assets", "/assets.html" and
// "/assets/index.html" all miss. The fourth try, "/index.html", is found, so there are three lines
// and not four.
TEST_F(PageRequest, ReportsEachMissAtDebugLevel) {
  std::vector<std::string> misses;
  auto response = config::answer_page_request(m_table, "kelto://localhost/assets/", kOrigin,
                                              [&](const std::string& line) { misses.push_back(line); });
  ASSERT_TRUE(response);
  EXPECT_EQ(misses, (std::vector<std::string>{
                        "page file /assets not found, trying /assets.html",
                        "page file /assets.html not found, trying /assets/index.html",
                        "page file /assets/index.html not found, trying /index.html",
                    }));
}

// Without "/index.html" the last fallback has nothing to serve, so the request ends in an error
// instead of an empty page.
TEST(PageTableWithoutPage, FailsWithAClearText) {
  config::PageTable empty;
  auto response = config::answer_page_request(empty, "kelto://localhost/index.html", kOrigin);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "The page is not part of this build.");
}

TEST(PageFileStream, RefusesADamagedStream) {
  // These bytes are no valid Brotli stream, so the decoder has to report an error and not hand
  // back partial text.
  const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0xff, 0x00};
  auto plain = config::decompress_page_file(config::PageFile{"/x.js", junk});
  ASSERT_FALSE(plain);
  // Only the start of the message is fixed, which must name the file.
  EXPECT_TRUE(plain.error().message.starts_with("The page file /x.js is")) << plain.error().message;
}

// The bytes are a std::string and not a char pointer because the signatures contain NUL bytes,
// which would end a C string early.
struct Typed {
  const char* path;
  std::string bytes;
  const char* content_type;
};

// A known signature beats the extension, except for .svg. With no signature the extension decides,
// whatever its case, and even for an empty file. The dot in "/folder.v2/README" belongs to the
// folder, so that name has no extension and gets the general binary type.
TEST(PageContentType, SignatureFirstExceptForSvg) {
  const Typed cases[] = {
      {"/a.js", kPng, "image/png"},  // the bytes win over the name
      {"/a.bin", kWasm, "application/wasm"},
      {"/a.svg", kGzip, "image/svg+xml"},  // a compressed SVG is still served as SVG
      {"/A.HTML", "<p>", "text/html"},
      {"/assets/x.mjs", "", "text/javascript"},
      {"/folder.v2/README", "text", "application/octet-stream"},
  };
  for (const auto& row : cases) {
    // The span borrows row.bytes, which lives in the cases array for the whole loop.
    std::span bytes(reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size());
    EXPECT_EQ(config::page_content_type(row.path, bytes), row.content_type) << row.path;
  }
}

}  // namespace
