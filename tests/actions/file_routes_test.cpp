// The route table of the file actions: every action that leads to work has its rows, a file finds
// the row of its category before the row of every category, and the lean road carries exactly the
// work of the rows with the flag.
#include "actions/file_routes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "actions/lean_file_action.hpp"

namespace {

using actions::FileRoute;
using actions::Work;

TEST(FileRoutes, NameEveryActionThatLeadsToWork) {
  std::set<std::string> names;
  // The set folds the rows of one action together, so this compares names and not the number of
  // rows. A new action in the table fails here until it is listed.
  for (const FileRoute& route : actions::file_routes()) names.emplace(route.action);
  EXPECT_EQ(names, (std::set<std::string>{"open", "reveal", "text", "convert", "merge", "split", "flip", "mute", "mono",
                                          "crop", "frame", "rotate", "compress", "grayscale", "resize720", "resizeHalf",
                                          "stripMetadata"}));
}

TEST(FileRoutes, NoRowHidesAnother) {
  std::set<std::pair<std::string, std::string>> per_file;
  for (const FileRoute& route : actions::file_routes()) {
    // Only work done on each file is looked up by action and category, so other rows may share a
    // pair. emplace gives false for a pair seen before, which fails the test.
    if (!actions::on_each_file(route.work)) continue;
    EXPECT_TRUE(per_file.emplace(route.action, route.category).second) << route.action << " " << route.category;
  }
}

TEST(FileRoutes, TheLeanRoadHasTheHandlerOfEveryLeanRowAndNoOther) {
  for (const FileRoute& route : actions::file_routes()) {
    if (!actions::on_each_file(route.work)) continue;
    // The equality works both ways: a lean row without a handler fails, and so does a handler for
    // a row without the flag. As the handler is asked for by work alone, rows that share a work
    // must agree on the flag.
    EXPECT_EQ(actions::lean_file_handler(route.work) != nullptr, route.lean) << route.action << " " << route.category;
  }
}

struct Case {
  const char* action;
  const char* category;
  bool lean_only;
  // Empty when the lookup must find no row.
  std::optional<Work> work;
};

class FileRouteFor : public ::testing::TestWithParam<Case> {};

TEST_P(FileRouteFor, FindsTheRowOfTheCategoryBeforeTheRowOfEvery) {
  const Case& c = GetParam();
  const FileRoute* route = actions::file_route_for(c.action, c.category, c.lean_only);
  // Stops the test when presence differs, so `work` holds a value wherever a row is compared
  // below.
  ASSERT_EQ(route != nullptr, c.work.has_value());
  if (route) {
    EXPECT_EQ(route->work, *c.work);
  }
}

// The pairs that differ in `lean_only` show the flag as a filter: rotating an image finds its row,
// but none on the lean road. "compress" with "other" falls back to the row of every category.
// "merge" and "open" are in the table, yet this lookup does not give them.
const Case kCases[] = {
    // clang-format off
    {"rotate", "pdf", false, Work::rotate_pdf},
    {"rotate", "pdf", true, Work::rotate_pdf},
    {"rotate", "image", false, Work::image_edit},
    {"rotate", "image", true, std::nullopt},
    {"compress", "pdf", false, Work::compress_pdf},
    {"compress", "pdf", true, std::nullopt},
    {"compress", "audio", false, Work::media_edit},
    {"compress", "other", false, Work::compress_image},
    {"convert", "video", true, Work::convert_media},
    {"convert", "pdf", false, Work::convert},
    {"convert", "pdf", true, std::nullopt},
    {"mute", "audio", false, std::nullopt},
    {"merge", "pdf", false, std::nullopt},
    {"open", "image", false, std::nullopt},
    {"Rotate", "image", false, std::nullopt},
    // clang-format on
};

// GoogleTest needs a unique name for each case, so "_lean" separates rotate_pdf from
// rotate_pdf_lean.
INSTANTIATE_TEST_SUITE_P(Table, FileRouteFor, ::testing::ValuesIn(kCases), [](const auto& info) {
  return std::string(info.param.action) + "_" + info.param.category + (info.param.lean_only ? "_lean" : "");
});

TEST(FileRoutes, OnlyOpenAndRevealTakeFolders) {
  for (const char* action : {"open", "reveal"}) EXPECT_TRUE(actions::takes_folders(action)) << action;
  // "Open" and the empty text show that the name must match exactly.
  for (const char* action : {"text", "merge", "split", "convert", "rotate", "Open", ""})
    EXPECT_FALSE(actions::takes_folders(action)) << action;
}

}  // namespace
