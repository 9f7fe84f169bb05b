/*
 * Pins the JSON text of the records for files, file actions and recordings. Each record goes
 * through to_json and then a printer, and the result is compared with a literal string, so member
 * names, their order and null for an absent value are all part of what is checked.
 */
#include "core/records.hpp"

#include <gtest/gtest.h>

#include "recording/recording_records.hpp"

namespace core {
namespace {

TEST(Records, WriteEveryMemberInOrderWithNullForAbsent) {
  FileInfo bare{.path = "/tmp/é\\x.txt", .name = "é\\x.txt", .extension = "txt", .kind = "text", .size = 3};
  EXPECT_EQ(to_compact(to_json(bare)),
            R"({"path":"/tmp/é\\x.txt","name":"é\\x.txt","extension":"txt","kind":"text","size":3,)"
            R"("modified":null,"preview":null,"width":null,"height":null})");

  FileInfo full = bare;
  full.modified = -5;
  full.preview = "data:image/png;base64,AA==";
  full.width = 100;
  full.height = 50;
  EXPECT_EQ(to_compact(to_json(full)),
            R"({"path":"/tmp/é\\x.txt","name":"é\\x.txt","extension":"txt","kind":"text","size":3,)"
            R"("modified":-5,"preview":"data:image/png;base64,AA==","width":100,"height":50})");
}

TEST(Records, FileActionEvents) {
  EXPECT_EQ(to_compact(to_json(FileActionOutcome{.outputs = {}, .message = "outcomeSaved"})),
            R"({"outputs":[],"message":"outcomeSaved"})");
  EXPECT_EQ(to_compact(to_json(FileActionProgress{.job_id = "j", .done = 1, .total = 3, .packaging = false})),
            R"({"jobId":"j","done":1,"total":3,"packaging":false})");
  EXPECT_EQ(to_compact(to_json(FileActionFinished{.job_id = "j", .outcome = std::nullopt, .error = "errNoFiles"})),
            R"({"jobId":"j","outcome":null,"error":"errNoFiles"})");
  EXPECT_EQ(to_compact(to_json(FileActionFinished{
                .job_id = "j", .outcome = FileActionOutcome{{"/a b/c.png"}, "outcomeSaved"}, .error = std::nullopt})),
            R"({"jobId":"j","outcome":{"outputs":["/a b/c.png"],"message":"outcomeSaved"},"error":null})");
}

// The members go in as ok, outcome, error and come out as error, ok, outcome. The sorting reaches
// nested objects too: message stands before outputs, although to_json writes outputs first.
TEST(Records, HeadlessFormSortsTheOutcome) {
  Json report = Json::object();
  report["ok"] = true;
  report["outcome"] = to_json(FileActionOutcome{{"/x.png"}, "outcomeSaved"});
  report["error"] = nullptr;
  EXPECT_EQ(to_pretty_sorted(report),
            "{\n  \"error\": null,\n  \"ok\": true,\n  \"outcome\": {\n    \"message\": \"outcomeSaved\",\n"
            "    \"outputs\": [\n      \"/x.png\"\n    ]\n  }\n}");
}

// The start time needs more than 32 bits. An empty optional session prints as a bare null, and
// default capabilities say no audio but a choice of fps.
TEST(Records, RecordingRecords) {
  EXPECT_EQ(to_compact(to_json(recording::RecordingSession{"/v/Kelto Recording.mp4", 1700000000000})),
            R"({"output":"/v/Kelto Recording.mp4","startedAt":1700000000000})");
  EXPECT_EQ(to_compact(to_json(std::optional<recording::RecordingSession>())), "null");
  EXPECT_EQ(to_compact(to_json(recording::RecordingCapabilities{})), R"({"audio":false,"fps":true})");
}

}  // namespace
}  // namespace core
