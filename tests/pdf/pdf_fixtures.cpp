/*
 * Makes the PDFs and images that the PDF tests feed in, and reads results back as text, pixels or
 * bytes. Both PDF writers build their pages with page_with_text and save through write; they
 * differ in whether a page holds its own font and box or inherits them. For checking, page_texts
 * goes through poppler, while render_pages starts pdftoppm with run_program and loads the files it
 * leaves with read_bytes.
 */
#include "pdf/pdf_fixtures.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vips/vips8>

extern char** environ;

namespace test {
namespace fs = std::filesystem;

namespace {

QPDFObjectHandle helvetica() {
  return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

// Without own_resources the page has no /F1 and no /MediaBox, so an ancestor in the page tree must
// supply both. The text goes unescaped into a PDF string, so it must not hold backslashes or
// unpaired parentheses.
QPDFObjectHandle page_with_text(QPDF& pdf, const std::string& text, bool own_resources) {
  std::string content = text.empty() ? "" : fmt::format("BT /F1 24 Tf 40 100 Td ({}) Tj ET\n", text);
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page >>");
  page.replaceKey("/Contents", pdf.newStream(content));
  if (own_resources) {
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", pdf.makeIndirectObject(helvetica()));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  }
  return pdf.makeIndirectObject(page);
}

void write(QPDF& pdf, const fs::path& path) {
  QPDFWriter writer(pdf, path.c_str());
  writer.setStaticID(true);
  writer.write();
}

}  // namespace

void write_text_pdf(const fs::path& path, const std::vector<std::string>& texts) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  // The false argument appends, so the pages follow the order of texts; an empty list leaves a PDF
  // with no pages.
  for (const std::string& text : texts) pages.addPage(QPDFPageObjectHelper(page_with_text(pdf, text, true)), false);
  write(pdf, path);
}

// The page tree is built by hand: pages 1 and 4 hang from the top node, 2 and 3 from the middle
// node.
void write_inherited_pdf(const fs::path& path, const std::string& label, int variant) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle root_node = pdf.getRoot().getKey("/Pages");
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", pdf.makeIndirectObject(helvetica()));
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  root_node.replaceKey("/Resources", resources);
  root_node.replaceKey("/MediaBox", QPDFObjectHandle::parse(variant == 0 ? "[0 0 300 200]" : "[0 0 420 250]"));
  root_node.replaceKey("/Rotate", QPDFObjectHandle::newInteger(variant == 0 ? 90 : 270));

  // The middle node has no /Resources, so its pages find F1 one level higher. Its explicit /Rotate
  // 0 stops the top node's rotation. /Kids starts empty because the pages need this node as their
  // /Parent first.
  QPDFObjectHandle middle = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Pages /MediaBox [0 0 200 300] /Rotate 0 /Kids [] /Count 0 >>"));
  middle.replaceKey("/Parent", root_node);
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  int number = 1;
  // Each call takes the next number, so the calls must run in page order: label A gives A 1 to A
  // 4.
  auto make_page = [&](QPDFObjectHandle parent) {
    QPDFObjectHandle page = page_with_text(pdf, fmt::format("{} {}", label, number++), false);
    page.replaceKey("/Parent", parent);
    return page;
  };
  kids.appendItem(make_page(root_node));
  QPDFObjectHandle middle_kids = QPDFObjectHandle::newArray();
  middle_kids.appendItem(make_page(middle));
  middle_kids.appendItem(make_page(middle));
  middle.replaceKey("/Kids", middle_kids);
  middle.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  kids.appendItem(middle);
  kids.appendItem(make_page(root_node));
  root_node.replaceKey("/Kids", kids);
  // /Count is the number of pages below a node, not of its direct kids: here 4 pages under 3 kids.
  root_node.replaceKey("/Count", QPDFObjectHandle::newInteger(4));
  write(pdf, path);
}

std::string run_program(const std::vector<std::string>& arguments, int* status) {
  if (status) *status = -1;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent must also close its own write end before the read loop; while that stayed open,
  // read would never report the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string output;
  if (started == 0) {
    char buffer[65536];
    // Reading to the end comes before waitpid: a child blocked on a full pipe would never exit.
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    int wait_status = 0;
    // WIFEXITED is false for a child ended by a signal, so *status stays -1 then.
    if (::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status) && status) {
      *status = WEXITSTATUS(wait_status);
    }
  }
  ::close(pipe_fds[0]);
  return output;
}

// Every file in scratch counts as a page and the folder is deleted at the end, so pass one that
// holds nothing else. At 24 dpi a 612 x 792 point page becomes 204 x 264 pixels.
std::vector<std::string> render_pages(const fs::path& pdf, const fs::path& scratch, int dpi) {
  fs::create_directories(scratch);
  int status = -1;
  run_program({"pdftoppm", "-r", std::to_string(dpi), fs::absolute(pdf).string(), (scratch / "p").string()}, &status);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(scratch)) files.push_back(entry.path());
  // Directory order is unspecified; pdftoppm pads its page numbers to equal width, so sorting by
  // name gives page order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> pages;
  for (const fs::path& file : files) pages.push_back(read_bytes(file));
  fs::remove_all(scratch);
  return pages;
}

// A file that poppler cannot load gives an empty list, the same as a PDF without pages.
std::vector<std::string> page_texts(const fs::path& pdf) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
  std::vector<std::string> texts;
  if (!document) return texts;
  for (int i = 0; i < document->pages(); ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    poppler::byte_array utf8 = page->text().to_utf8();
    std::string text(utf8.data(), utf8.size());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    texts.push_back(text);
  }
  return texts;
}

void write_image(const fs::path& path, int width, int height, int bands, int bit_depth) {
  static std::once_flag once;
  std::call_once(once, [] { vips_init("kelto-test"); });
  vips::VImage x = vips::VImage::xyz(width, height)[0];
  vips::VImage y = vips::VImage::xyz(width, height)[1];
  // The first channel rises from left to right: at width 5 the columns get 0, 63.75, 127.5, 191.25
  // and 255. The max keeps a side of one pixel from dividing by zero.
  vips::VImage image = (x * 255 / std::max(width - 1, 1));
  std::vector<vips::VImage> channels{image, y * 255 / std::max(height - 1, 1),
                                     (x + y) * 127 / std::max(width + height - 2, 1),
                                     vips::VImage::black(width, height) + 200};
  vips::VImage grey = image;
  vips::VImage result;
  switch (bands) {
    case 1:
      result = grey;
      break;
    case 2:
      result = grey.bandjoin(channels[3]);
      break;
    case 3:
      result = vips::VImage::bandjoin({channels[0], channels[1], channels[2]});
      break;
    default:
      result = vips::VImage::bandjoin({channels[0], channels[1], channels[2], channels[3]});
      break;
  }
  result = result.cast(VIPS_FORMAT_UCHAR);
  VipsInterpretation interpretation = bands < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (bit_depth == 16) {
    // Multiplying by 257 stretches 8 bits over 16: 255 becomes 65535 and alpha 200 becomes 51400.
    // The product is floating point, hence the second cast.
    result = (result.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT);
    interpretation = bands < 3 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  }
  result = result.copy(vips::VImage::option()->set("interpretation", interpretation));
  std::string name = path.string();
  std::string extension = path.extension().string();
  // The match is exact, so .tiff or .JPG takes the PNG branch below.
  std::string format = extension == ".jpg" || extension == ".jpeg" ? ".jpg" : extension;
  if (format == ".jpg" || format == ".png" || format == ".webp" || format == ".tif" || format == ".gif") {
    result.write_to_file(name.c_str());
  } else {
    // Any other name (a PNG under a misleading extension, say) gets PNG bytes.
    size_t size = 0;
    void* data = nullptr;
    result.write_to_buffer(".png", &data, &size);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    g_free(data);
  }
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace test
