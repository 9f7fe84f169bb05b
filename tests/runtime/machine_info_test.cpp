/*
 * Checks how program output, os-release text and located tools become a machine report, and how
 * that report is written as JSON. The text functions are fed literal strings. The component tests
 * write small shell scripts into a temporary folder, aim a ToolLocator at that folder alone and
 * run collect_runtime_components, so the rows with external programs do not depend on what the
 * host has installed. The install table is tested on its own and also against the rows of a
 * collected report.
 */
#include "runtime/machine_info.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/install_components.hpp"
#include "support/temp_dir.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// One row of program output and the line expected from it; an empty version means neither stream
// held a usable line. The name becomes part of the test name, so it must be unique and made of
// letters, digits or underscores.
struct VersionCase {
  const char* name;
  std::string out;
  std::string err;
  std::optional<std::string> version;
};

class FirstVersionLine : public testing::TestWithParam<VersionCase> {};

TEST_P(FirstVersionLine, PicksTheFirstMeaningfulLine) {
  // Standard output goes first; standard error counts only when the former holds nothing but blank
  // lines.
  EXPECT_EQ(first_version_line(GetParam().out, GetParam().err), GetParam().version);
}

// Twenty characters over the limit of 180, so a missing cut would show.
const std::string kLong = std::string(200, 'v');
// 200 three-byte characters: the cut counts characters, not bytes.
std::string wide_line() {
  std::string line;
  for (int i = 0; i < 200; ++i) line += "\xe7\x89\x88";
  return line;
}

// In CutCountsCharacters the expected 540 bytes are 180 characters of 3 bytes; a cut by bytes
// would keep only 60 characters. ByteOrderMarksDropped has two marks in a row, so removing just
// one would leave a stray character in front of the name. An invalid byte becomes U+FFFD and the
// rest of the line survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstVersionLine,
    testing::Values(VersionCase{"StdoutFirst", "pandoc 3.1\nmore\n", "warning\n", "pandoc 3.1"},
                    VersionCase{"StderrWhenStdoutIsBlank", " \n\t\n", "pdftoppm version 22.12.0\r\nCopyright\n",
                                "pdftoppm version 22.12.0"},
                    VersionCase{"BlankLinesSkipped", "\n\r\n   \nffmpeg version 5.1\n", "", "ffmpeg version 5.1"},
                    VersionCase{"ByteOrderMarksDropped", "\xEF\xBB\xBF\xEF\xBB\xBF  typst 0.11  \n", "", "typst 0.11"},
                    VersionCase{"UnicodeSpaceTrimmed", "\xe3\x80\x80\xc2\xa0tool 1\xe2\x80\x83\n", "", "tool 1"},
                    VersionCase{"CutToOneHundredEightyCharacters", kLong + "\n", "", std::string(180, 'v')},
                    VersionCase{"CutCountsCharacters", wide_line(), "", wide_line().substr(0, 540)},
                    VersionCase{"InvalidBytesReplaced", "tool \xff 2\n", "", "tool \xEF\xBF\xBD 2"},
                    VersionCase{"NothingPrinted", "", "\n \n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OsVersionText, PrettyNameThenKernel) {
  // The NAME line comes first and also ends in "NAME=", so the key has to match as a whole. The
  // kernel release follows the name after one space.
  EXPECT_EQ(os_version_text("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
                            "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
  // Single quotes are stripped too, and the last line needs no line break.
  EXPECT_EQ(os_version_text("PRETTY_NAME='Fedora Linux 40'", "6.8.5"), "Fedora Linux 40 6.8.5");
  // Backslash escapes inside double quotes are undone: \" gives a quote and \$ gives a dollar
  // sign.
  EXPECT_EQ(os_version_text("PRETTY_NAME=\"Say \\\"hi\\\" \\$x\"\n", "5"), "Say \"hi\" $x 5");
  // With no kernel release there is no trailing space either.
  EXPECT_EQ(os_version_text("PRETTY_NAME=Plain\n", ""), "Plain");
  // os-release's own default when the name is missing.
  EXPECT_EQ(os_version_text("", "6.1.0"), "Linux 6.1.0");
  // An empty PRETTY_NAME counts as missing, and NAME does not stand in for it.
  EXPECT_EQ(os_version_text("NAME=Arch\nPRETTY_NAME=\n", "6.9"), "Linux 6.9");
}

// A locator that sees only the fake programs of one temporary folder.
class Components : public testing::Test {
 protected:
  // The stream is a temporary, so the script is flushed and closed at the end of that statement.
  // Linux refuses to execute a file that is still open for writing. The owner's execute bit is
  // what makes the locator accept it.
  fs::path tool(const std::string& name, const std::string& body) {
    fs::path path = temp.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  MachineInfo collect() { return collect_runtime_components(locator); }

  // The reference points into `info`, so the caller must keep the report in a variable while using
  // the row. An unknown id records a test failure but does not stop the test.
  const RuntimeComponent& row(const MachineInfo& info, std::string_view id) {
    for (const auto& component : info.components) {
      if (component.id == id) return component;
    }
    // Static, so the reference stays valid after the return.
    static RuntimeComponent none;
    ADD_FAILURE() << "no row " << id;
    return none;
  }

  test::TempDir temp;
  // The first value is the search PATH, the second the list of install folders, left empty here.
  // The lambda reads `temp` when it is called, so `temp` is declared first and outlives the
  // locator.
  ToolLocator locator{[this] { return ToolPlaces{temp.path().string(), {}}; }};
};

TEST_F(Components, TwelveRowsWithNothingInstalled) {
  MachineInfo info = collect();
  EXPECT_EQ(info.platform, "Linux");
  EXPECT_FALSE(info.architecture.empty());
  EXPECT_FALSE(info.app_version.empty());
  // Rows are compared by index below, so their order is checked along with their ids.
  const std::vector<std::string> ids = {"native-pdf",    "office-parser", "pdf-to-word",  "document-pdf",
                                        "pdf-engine",    "pandoc",        "native-image", "pdf-render",
                                        "image-backend", "media",         "ocr",          "screen-capture"};
  // Stops the test on a wrong count, because the loop indexes `components` up to ids.size().
  ASSERT_EQ(info.components.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const RuntimeComponent& component = info.components[i];
    EXPECT_EQ(component.id, ids[i]);
    // With no program to find, a row can be available only if its component is bundled.
    EXPECT_EQ(component.available, component.source == "bundled") << component.id;
    // Installable follows the package table, whatever `available` says.
    EXPECT_EQ(component.installable, has_install_package(component.id)) << component.id;
    // The package to install by hand is the one the installer would ask for.
    auto package = install_package_for(component.id);
    EXPECT_EQ(component.package, package ? std::optional<std::string>(package->package) : std::nullopt) << component.id;
    EXPECT_EQ(component.version, std::nullopt) << component.id;
    EXPECT_EQ(component.path, std::nullopt) << component.id;
  }
  // Without an engine on the machine these rows carry general names; a found engine puts its
  // program name there instead.
  EXPECT_EQ(row(info, "document-pdf").name, "Pandoc PDF pipeline");
  EXPECT_EQ(row(info, "pdf-engine").name, "Pandoc PDF engine: Typst");
  EXPECT_EQ(row(info, "screen-capture").name, "X11 screen capture");
}

TEST_F(Components, EngineWithoutPandoc) {
  // The bare echo prints an empty line first, so the version has to come from the second line.
  fs::path xelatex = tool("xelatex", "echo; echo 'XeTeX 3.141592653-2.6-0.999995 (TeX Live 2023)'");
  MachineInfo info = collect();
  // The pipeline needs both pandoc and an engine. With the engine alone it is unavailable and
  // shows the engine's path, but no version, since that would be pandoc's.
  const RuntimeComponent& pipeline = row(info, "document-pdf");
  EXPECT_EQ(pipeline.name, "Pandoc + xelatex");
  EXPECT_FALSE(pipeline.available);
  EXPECT_EQ(pipeline.path, xelatex.string());
  EXPECT_EQ(pipeline.version, std::nullopt);
  const RuntimeComponent& engine = row(info, "pdf-engine");
  EXPECT_EQ(engine.name, "Pandoc PDF engine: xelatex");
  EXPECT_TRUE(engine.available);
  EXPECT_EQ(engine.path, xelatex.string());
  EXPECT_EQ(engine.version, "XeTeX 3.141592653-2.6-0.999995 (TeX Live 2023)");
}

TEST_F(Components, ProbesEachFoundProgram) {
  // The octal bytes are a UTF-8 byte order mark, which must not reach the version. The script
  // prints only when its first argument is --version, while ffmpeg's answers only to -version with
  // one dash, so a probe with the wrong flag would leave the version empty.
  fs::path pandoc = tool("pandoc", "test \"$1\" = --version && printf '\\357\\273\\277pandoc 3.1.9\\n'");
  tool("typst", "echo typst 0.11.0");
  // Only on standard error, and with a failing exit status.
  fs::path ffmpeg = tool("ffmpeg", "test \"$1\" = -version && echo 'ffmpeg version 6.1' >&2; exit 1");
  // Never answers: the probe gives up after its time-out and the row stays available.
  fs::path pdftoppm = tool("pdftoppm", "exec sleep 60");
  // All scripts must exist by now. The exec in the pdftoppm script replaces the shell with sleep,
  // so the probed process itself is the one that hangs.
  MachineInfo info = collect();

  // Once pandoc is present, the pipeline row takes its path and version from pandoc and only its
  // name from the engine.
  EXPECT_EQ(row(info, "document-pdf").name, "Pandoc + typst");
  EXPECT_TRUE(row(info, "document-pdf").available);
  EXPECT_EQ(row(info, "document-pdf").path, pandoc.string());
  EXPECT_EQ(row(info, "document-pdf").version, "pandoc 3.1.9");
  EXPECT_EQ(row(info, "pandoc").version, "pandoc 3.1.9");
  EXPECT_EQ(row(info, "pdf-engine").version, "typst 0.11.0");
  EXPECT_EQ(row(info, "media").version, "ffmpeg version 6.1");
  EXPECT_EQ(row(info, "media").path, ffmpeg.string());
  // Both rows rest on the same program, so one silent pdftoppm leaves both without a version.
  for (const char* id : {"pdf-render", "pdf-to-word"}) {
    EXPECT_TRUE(row(info, id).available) << id;
    EXPECT_EQ(row(info, id).path, pdftoppm.string()) << id;
    EXPECT_EQ(row(info, id).version, std::nullopt) << id;
  }
  EXPECT_FALSE(row(info, "image-backend").available);
}

TEST(MachineInfoJson, KeysInOrderWithNulls) {
  // The fields are filled by position. The two rows differ in `installable` and `package`, so a
  // package is seen both as null and as text.
  MachineInfo info{"Linux",
                   "x86_64",
                   "Linux 6.1",
                   "0.1.16",
                   {RuntimeComponent{"media", "FFmpeg", "video", "r", "external", false, false, std::nullopt,
                                     std::nullopt, std::nullopt},
                    RuntimeComponent{"pandoc", "Pandoc", "documents", "r", "external", false, true, std::nullopt,
                                     std::nullopt, "pandoc"}}};
  // Comparing the whole compact text fixes the key order and shows that empty values are written
  // as null, not left out.
  EXPECT_EQ(core::to_compact(core::to_json(info)),
            R"({"platform":"Linux","architecture":"x86_64","osVersion":"Linux 6.1","appVersion":"0.1.16",)"
            R"("components":[{"id":"media","name":"FFmpeg","category":"video","role":"r","source":"external",)"
            R"("available":false,"installable":false,"version":null,"path":null,"package":null},)"
            R"({"id":"pandoc","name":"Pandoc","category":"documents","role":"r","source":"external",)"
            R"("available":false,"installable":true,"version":null,"path":null,"package":"pandoc"}]})");
}

TEST(InstallComponents, PackageTable) {
  for (const char* id : {"media", "pandoc", "pdf-engine", "pdf-render", "image-backend", "pdf-to-word"}) {
    EXPECT_TRUE(has_install_package(id)) << id;
  }
  for (const char* id : {"document-pdf", "native-pdf", "ocr", ""}) EXPECT_FALSE(has_install_package(id)) << id;
  // PDF rendering and PDF to Word both run pdftoppm, so they share one package.
  EXPECT_EQ(install_package_for("pdf-render")->package, install_package_for("pdf-to-word")->package);
  EXPECT_EQ(install_package_for("image-backend")->program, "magick");
}

}  // namespace
}  // namespace runtime
