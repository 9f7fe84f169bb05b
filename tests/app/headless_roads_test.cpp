// The headless program answers the lean requests itself and hands the others to the file actions
// module: both roads give the same reports and the same bytes, and a program without its module
// says so in the report.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/file_actions_module.hpp"
#include "app/headless.hpp"
#include "core/json.hpp"
#include "pdf/pdf_fixtures.hpp"
#include "support/test_home.hpp"

namespace {

namespace fs = std::filesystem;

// One request to send down both roads. The name becomes the suffix of the test's name, so within
// the suite it must be unique and hold nothing but letters, digits and underscores; cases with the
// same action are told apart by it.
struct Case {
  const char* name;
  const char* action;
  std::vector<std::string> files;  // names in the test folder
};

class HeadlessRoads : public ::testing::TestWithParam<Case> {
 protected:
  // Four inputs: two real PDFs, one file with a PDF header and no document behind it, and one
  // plain text. No missing.pdf is written, so the rotate case that names it meets a path that does
  // not exist.
  void SetUp() override {
    test::write_text_pdf(home.root() / "a.pdf", {"one", "two", "three"});
    test::write_inherited_pdf(home.root() / "b.pdf", "b");
    test::write_text(home.root() / "broken.pdf", "%PDF-1.4\nnot a document\n");
    test::write_text(home.root() / "a.txt", "text\n");
  }

  // Names are joined to the test folder without a check that they exist. The report goes inside
  // the output folder, which is why files_under has to leave it out.
  app::HeadlessActionRequest request(const Case& c, const fs::path& out) const {
    app::HeadlessActionRequest request{c.action, {}, std::nullopt, out.string(), (out / "report.json").string()};
    for (const std::string& file : c.files) request.paths.push_back((home.root() / file).string());
    return request;
  }

  // The report and exit code of `program` for the request.
  std::pair<int, std::string> run_program(const fs::path& program, const app::HeadlessActionRequest& request) const {
    core::Json json = {{"action", request.action},
                       {"paths", request.paths},
                       {"outputDir", *request.output_dir},
                       {"report", request.report}};
    // The request file stands next to the output folder and takes its name: the folder lean gets
    // lean.json. Inside the folder it would be listed by files_under and show up as a difference
    // between the roads.
    fs::path file =
        fs::path(*request.output_dir).parent_path() / (fs::path(*request.output_dir).filename().string() + ".json");
    test::write_text(file, json.dump());
    int status = -1;
    test::run_program({program.string(), "--headless-action", file.string()}, &status);
    return {status, test::slurp(request.report)};
  }

  // Every file under `folder` but the report, by its path inside, with its bytes; a PDF's /ID,
  // which qpdf derives from the clock, is left out.
  static std::vector<std::pair<std::string, std::string>> files_under(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "report.json") {
        static const std::regex id(R"(/ID \[<[0-9a-f]*><[0-9a-f]*>\])");
        files.emplace_back(fs::relative(entry.path(), folder).string(),
                           std::regex_replace(test::read_bytes(entry.path()), id, "/ID"));
      }
    }
    // Directory iteration has no set order; sorting by path makes the two lists comparable.
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TestHome home;
};

TEST_P(HeadlessRoads, TheProgramAndTheModuleGiveTheSameResult) {
  const Case& c = GetParam();
  fs::path lean = home.root() / "lean", full = home.root() / "full";
  fs::create_directories(full);

  auto [status, lean_report] = run_program(KELTO_PROGRAM, request(c, lean));

  // RTLD_NOW resolves the module's functions at once, so a missing one fails here with a dlerror
  // text and not in the middle of an action.
  void* module = dlopen(KELTO_ACTIONS_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<app::FileActionsEntry>(dlsym(module, app::kFileActionsEntry));
  ASSERT_NE(entry, nullptr) << dlerror();
  // An entry that returned without filling the result would leave this failure in the report,
  // where the comparison with the program's report would show it.
  core::Expected<core::FileActionOutcome> result = core::fail("not run");
  entry(request(c, full), result);
  std::string full_report = app::headless_report_text(result);

  EXPECT_EQ(status, result ? 0 : 1);
  auto same_places = [&](std::string text, const fs::path& folder) {
    // Replaces every mention of the folder, so lean/x.pdf and full/x.pdf under the test folder
    // both become OUT/x.pdf. The loop ends because OUT does not contain the path it stands for.
    for (std::size_t at; (at = text.find(folder.string())) != std::string::npos;)
      text.replace(at, folder.string().size(), "OUT");
    return text;
  };
  EXPECT_EQ(same_places(lean_report, lean), same_places(full_report, full));
  EXPECT_EQ(files_under(lean), files_under(full));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HeadlessRoads,
    ::testing::Values(Case{"merge", "merge", {"a.pdf", "b.pdf"}}, Case{"split", "split", {"b.pdf"}},
                      Case{"rotate", "rotate", {"a.pdf", "missing.pdf", "b.pdf"}},
                      Case{"clean", "stripMetadata", {"b.pdf"}}, Case{"merge_one", "merge", {"a.pdf"}},
                      Case{"split_none", "split", {"a.txt"}}, Case{"rotate_broken", "rotate", {"a.pdf", "broken.pdf"}},
                      Case{"rotate_mixed", "rotate", {"a.pdf", "a.txt"}}, Case{"text", "text", {"a.pdf"}},
                      Case{"none", "rotate", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy has no module beside it. A text request needs the module, so it ends with exit code 1
// and the load error in its report, while the copied program answers a rotate request alone.
TEST_F(HeadlessRoads, AProgramWithoutItsModuleReportsItAndStillRunsTheLeanActions) {
  fs::path alone = home.root() / "alone";
  fs::create_directories(alone);
  fs::copy_file(KELTO_PROGRAM, alone / "kelto");
  fs::permissions(alone / "kelto", fs::perms::owner_all);

  auto [status, report] = run_program(alone / "kelto", request(Case{"", "text", {"a.pdf"}}, home.root() / "text"));
  EXPECT_EQ(status, 1);
  auto error = core::Json::parse(report).at("error").get<std::string>();
  EXPECT_TRUE(error.starts_with("cannot load " + (alone / "kelto-actions.so").string() + ": ")) << error;
  // The folder exists because the report was written into it; iterating a missing folder would
  // throw.
  EXPECT_TRUE(files_under(home.root() / "text").empty());

  auto [rotated, rotate_report] =
      run_program(alone / "kelto", request(Case{"", "rotate", {"a.pdf"}}, home.root() / "rotate"));
  EXPECT_EQ(rotated, 0) << rotate_report;
  EXPECT_TRUE(fs::exists(home.root() / "rotate" / "a (rotated).pdf"));
}

}  // namespace
