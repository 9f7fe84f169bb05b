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
  for (const FileRoute& route : actions::file_routes()) names.emplace(route.action);
  EXPECT_EQ(names, (std::set<std::string>{"open", "reveal", "text", "convert", "merge", "split", "flip", "mute", "mono",
                                          "crop", "frame", "rotate", "compress", "grayscale", "resize720", "resizeHalf",
                                          "stripMetadata"}));
}

TEST(FileRoutes, NoRowHidesAnother) {
  std::set<std::pair<std::string, std::string>> per_file;
  for (const FileRoute& route : actions::file_routes()) {
    if (!actions::on_each_file(route.work)) continue;
    EXPECT_TRUE(per_file.emplace(route.action, route.category).second) << route.action << " " << route.category;
  }
}

TEST(FileRoutes, TheLeanRoadHasTheHandlerOfEveryLeanRowAndNoOther) {
  for (const FileRoute& route : actions::file_routes()) {
    if (!actions::on_each_file(route.work)) continue;
    EXPECT_EQ(actions::lean_file_handler(route.work) != nullptr, route.lean) << route.action << " " << route.category;
  }
}

struct Case {
  const char* action;
  const char* category;
  bool lean_only;
  std::optional<Work> work;
};

class FileRouteFor : public ::testing::TestWithParam<Case> {};

TEST_P(FileRouteFor, FindsTheRowOfTheCategoryBeforeTheRowOfEvery) {
  const Case& c = GetParam();
  const FileRoute* route = actions::file_route_for(c.action, c.category, c.lean_only);
  ASSERT_EQ(route != nullptr, c.work.has_value());
  if (route) {
    EXPECT_EQ(route->work, *c.work);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileRouteFor,
    ::testing::Values(Case{"rotate", "pdf", false, Work::rotate_pdf}, Case{"rotate", "pdf", true, Work::rotate_pdf},
                      Case{"rotate", "image", false, Work::image_edit}, Case{"rotate", "image", true, std::nullopt},
                      Case{"compress", "pdf", false, Work::compress_pdf}, Case{"compress", "pdf", true, std::nullopt},
                      Case{"compress", "audio", false, Work::media_edit},
                      Case{"compress", "other", false, Work::compress_image},
                      Case{"convert", "video", true, Work::convert_media}, Case{"convert", "pdf", false, Work::convert},
                      Case{"convert", "pdf", true, std::nullopt}, Case{"mute", "audio", false, std::nullopt},
                      Case{"merge", "pdf", false, std::nullopt}, Case{"open", "image", false, std::nullopt},
                      Case{"Rotate", "image", false, std::nullopt}));

TEST(FileRoutes, OnlyOpenAndRevealTakeFolders) {
  for (const char* action : {"open", "reveal"}) EXPECT_TRUE(actions::takes_folders(action)) << action;
  for (const char* action : {"text", "merge", "split", "convert", "rotate", "Open", ""})
    EXPECT_FALSE(actions::takes_folders(action)) << action;
}

}  // namespace
