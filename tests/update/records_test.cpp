/*
 * Checks the JSON form of the update records in both directions. Manifests are read from an object
 * or an array, and faults are compared with their exact text, line and column. Status, progress
 * and check result are compared as written text, so key order and the absence of blanks are part
 * of the contract. A status is also read back and must equal the one written.
 */
#include "update/records.hpp"

#include <gtest/gtest.h>

namespace update {
namespace {

constexpr std::string_view kManifest =
    R"({"schema":1,"version":"0.2.0","date":"d","notes":"n","artifacts":{"k":{"file":"a.run","sha256":"x","size":1}}})";

TEST(ReadReleaseManifest, ReadsTheObjectAndTheArrayForm) {
  const ReleaseManifest expected{1, "0.2.0", "d", "n", {{"k", Artifact{"a.run", "x", 1}}}};
  // All forms give the same record. Blanks around the text are skipped, keys may come in any
  // order, and unknown ones are ignored in the manifest and in an artifact. The array form has no
  // keys, so its values follow a fixed order: schema, version, date, notes, artifacts, and within
  // an artifact file, sha256, size.
  const std::string texts[] = {
      std::string(kManifest),
      " \t\r\n" + std::string(kManifest) + "\n",
      R"({"extra":[{"x":1}],"schema":1,"version":"0.2.0","date":"d","notes":"n",)"
      R"("artifacts":{"k":{"size":1,"file":"a.run","more":null,"sha256":"x"}}})",
      R"([1,"0.2.0","d","n",{"k":["a.run","x",1]}])",
  };
  for (const std::string& text : texts) {
    auto read = read_release_manifest(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(*read, expected) << text;
  }
}

TEST(ReadReleaseManifest, NamesEachFaultWithItsPlace) {
  struct Row {
    std::string text;
    std::string error;
  };
  // Columns count from 1 and start again after a line break. A wrong value is placed at its last
  // character: in {"schema":-1 the 1 is column 12. A missing field is placed at the closing brace
  // of its own object, a duplicate at the closing quote of the second key. 4294967296 is one above
  // the u32 range and an invalid value, but 18446744073709551616, one above u64, is read as
  // floating point and so has the wrong type. The manifest has 110 characters, so "{}" after it is
  // reported at 111. A byte order mark is not skipped.
  const Row rows[] = {
      {R"({"schema":1,"version":"1","date":"","artifacts":{}})", "missing field `notes` at line 1 column 51"},
      {R"({"schema":1,"version":"1","version":"2","date":"","notes":"","artifacts":{}})",
       "duplicate field `version` at line 1 column 35"},
      {R"({"schema":4294967296,"version":"1","date":"","notes":"","artifacts":{}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {R"({"schema":-1,"version":"1","date":"","notes":"","artifacts":{}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {R"({"schema":1.0,"version":"1","date":"","notes":"","artifacts":{}})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {"{\n\"schema\":\"1\",\"version\":\"1\",\"date\":\"\",\"notes\":\"\",\"artifacts\":{}}",
       "invalid type: string \"1\", expected u32 at line 2 column 12"},
      {R"({"schema":1,"version":"1","date":"","notes":null,"artifacts":{}})",
       "invalid type: null, expected a string at line 1 column 48"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":{"k":{"file":"a","sha256":"","size":-1}}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 97"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":{"k":{"file":"a","sha256":"","size":18446744073709551616}}})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 115"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":{"k":{"file":"a","size":1}}})",
       "missing field `sha256` at line 1 column 85"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":{"k":"a.run"}})",
       "invalid type: string \"a.run\", expected struct Artifact at line 1 column 71"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":[]})",
       "invalid type: sequence, expected a map at line 1 column 61"},
      {R"({"schema":1,"version":"1","date":"","notes":"","artifacts":{"k":{"file":"a","file":"b"}}})",
       "duplicate field `file` at line 1 column 82"},
      {"\xEF\xBB\xBF" + std::string(kManifest), "expected value at line 1 column 1"},
      {std::string(kManifest) + " x", "trailing characters at line 1 column 112"},
      {std::string(kManifest) + "{}", "trailing characters at line 1 column 111"},
      {R"("kelto")", "invalid type: string \"kelto\", expected struct ReleaseManifest at line 1 column 7"},
      {R"([1,"0.2.0"])", "invalid length 2, expected struct ReleaseManifest with 5 elements at line 1 column 11"},
      {R"([1,"0.2.0","d","n",{},6])", "invalid length 6, expected fewer elements in array at line 1 column 24"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Row& row : rows) {
    auto read = read_release_manifest(row.text);
    ASSERT_FALSE(read) << row.text;
    EXPECT_EQ(read.error().message, row.error) << row.text;
  }
}

// The values are given by position, so they must follow the order of the fields in UpdateStatus.
// The notes hold a line break and quotes to exercise escaping; the empty optional is the path.
UpdateStatus available_status() {
  return UpdateStatus{"available",
                      "0.1.16",
                      "0.2.0",
                      "Kelto-0.2.0-setup.run",
                      4096,
                      std::string(64, 'A'),
                      "Line one\n\"two\"",
                      "2026-12-01",
                      std::nullopt,
                      "",
                      "https://x/kelto-update.json",
                      true,
                      "linux-x86_64"};
}

TEST(UpdateStatusRecord, IsWrittenCompactWithEveryKeyInOrderAndReadsBack) {
  UpdateStatus status = available_status();
  const std::string text = to_text(status);
  // An absent path is written as null instead of being left out, and the line break and quotes in
  // the notes are escaped.
  EXPECT_EQ(text, R"({"state":"available","currentVersion":"0.1.16","availableVersion":"0.2.0",)"
                  R"("fileName":"Kelto-0.2.0-setup.run","size":4096,"sha256":")" +
                      std::string(64, 'A') +
                      R"(","notes":"Line one\n\"two\"","date":"2026-12-01","path":null,"message":"",)"
                      R"("feedUrl":"https://x/kelto-update.json","signed":true,"artifactKey":"linux-x86_64"})");
  EXPECT_EQ(read_update_status(text), status);

  // The second round covers a path that is set, with a blank in it, and a message that is not
  // empty.
  status.state = "ready";
  status.path = "/tmp/kelto-1000/Kelto Updates/Kelto-0.2.0-setup.run";
  status.message = std::string(64, 'a');
  EXPECT_EQ(read_update_status(to_text(status)), status);
}

TEST(UpdateStatusRecord, OnlyThePathMayBeLeftOut) {
  std::string text = to_text(available_status());
  std::string without_path = text;
  // 12 is the length of the text searched for, comma included, so valid JSON remains. If the key
  // were no longer found, erase would throw instead of passing unnoticed.
  without_path.erase(without_path.find(R"("path":null,)"), 12);
  EXPECT_EQ(read_update_status(without_path), available_status());

  std::string without_signed = text;
  without_signed.erase(without_signed.find(R"("signed":true,)"), 14);
  auto read = read_update_status(without_signed);
  ASSERT_FALSE(read);
  // That a key is missing is known only at the closing brace, the last character, so the column
  // equals the length of the text.
  EXPECT_EQ(read.error().message, "missing field `signed` at line 1 column " + std::to_string(without_signed.size()));

  auto wrong = read_update_status(R"({"state":1})");
  ASSERT_FALSE(wrong);
  // The wrong type is reported where it stands, at column 10, before the other missing fields are
  // noticed.
  EXPECT_EQ(wrong.error().message, "invalid type: integer `1`, expected a string at line 1 column 10");
}

TEST(UpdateProgressAndCheckResult, AreWrittenInTheirOrder) {
  EXPECT_EQ(core::to_compact(core::to_json(UpdateProgress{100, 4096, "downloading"})),
            R"({"downloaded":100,"total":4096,"state":"downloading"})");
  UpdateCheckResult result{available_status(), true};
  // The status inside the result has the same form as one written alone, so both share one key
  // order.
  EXPECT_EQ(core::to_compact(core::to_json(result)),
            R"({"status":)" + to_text(available_status()) + R"(,"downloadReady":true})");
}

}  // namespace
}  // namespace update
