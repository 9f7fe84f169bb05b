/*
 * Runs update checks and downloads against a local feed and compares what they leave behind: the
 * returned status, the notice file, the events and the shared state. A test first publishes a
 * manifest and its signature, then calls check(), which stores the manifest in the state, and only
 * then can download_latest_update fetch the installer it describes. Files on the feed can be
 * swapped between these steps to provoke a fault. The fixture's key is passed in explicitly, so a
 * test can also act as a build without one.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "update/update_download.hpp"
#include "update/update_fixture.hpp"

namespace update {
namespace {

// The fixture base is built before runtime and destroyed after it, so the state, recorder and feed
// outlive the task runtime that run_update_check is given.
class UpdateCheck : public ::testing::Test, public test::UpdateFixture {
 protected:
  UpdateCheckResult check() { return run_update_check(runtime, state, recorder.emit(), signer.public_key_hex()); }
  core::TaskRuntime runtime{2};
};

TEST_F(UpdateCheck, FindsANewerSignedReleaseAndRemembersIt) {
  publish(publish_installer("0.2.0", "installer"));
  UpdateCheckResult result = check();
  // The same text is expected in three places: the returned status, the notice file and the one
  // status event. The size 9 is the length of "installer". Doubled braces are literal ones for
  // fmt.
  const std::string expected = fmt::format(
      R"({{"state":"available","currentVersion":"0.1.16","availableVersion":"0.2.0","fileName":"{}","size":9,)"
      R"("sha256":"{}","notes":"Faster.","date":"2026-12-01","path":null,"message":"","feedUrl":"{}",)"
      R"("signed":true,"artifactKey":"{}"}})",
      installer_name, installer_digest, feed_url(), platform_artifact_keys().front());
  EXPECT_EQ(to_text(result.status), expected);
  EXPECT_TRUE(result.download_ready);
  EXPECT_EQ(test::slurp(notice()), expected);
  EXPECT_EQ(recorder.payloads("update://status"), std::vector<std::string>{expected});
  ASSERT_TRUE(state.latest_manifest());
  EXPECT_TRUE(state.latest_manifest_signed());
}

TEST_F(UpdateCheck, EveryFaultOfTheFeedBecomesAnErrorStatus) {
  const std::string good = publish_installer("0.2.0", "installer");
  const std::string signature = signer.signature_file(good);
  const std::string mismatch = "The manifest signature does not match the release key.";
  std::string big = good;
  // The new member goes in front of the closing brace. Its key, quotes, comma and colon take 13
  // characters, so the filler brings the total to exactly 262145, one byte over the limit.
  big.insert(big.size() - 1, ",\"padding\":\"" + std::string(262145 - good.size() - 13, 'p') + "\"");
  ASSERT_EQ(big.size(), 262145u);
  struct Row {
    std::string name;
    std::string manifest;
    std::optional<std::string> signature;  // none: signed as published
    std::string message;
  };
  // Rows with no signature are signed as they stand, so they get past the signature and fail on
  // their content or size. In the schema row, index 10 is the digit after {"schema":. Cutting the
  // signature at 84 characters leaves 63 bytes, since four characters carry three.
  const Row rows[] = {
      {"changed after signing", good + " ", signature, mismatch},
      {"no signature file", good, "", ""},
      {"signature over two lines", good, signature.substr(0, 40) + "\n" + signature.substr(40),
       "The feed's signature is not valid base64: Invalid symbol 10, offset 40."},
      {"a signature of 63 bytes", good, signature.substr(0, 84) + "\n",
       "The feed's signature is malformed: signature error"},
      {"schema 2", publish_installer("0.2.0", "x").replace(10, 1, "2"), std::nullopt,
       "Manifest schema 2 is not supported by this build (expected 1)."},
      {"a zero size",
       fmt::format(R"({{"schema":1,"version":"0.2.0","date":"","notes":"","artifacts":{{"{}":)"
                   R"({{"file":"K.run","sha256":"{}","size":0}}}}}})",
                   platform_artifact_keys().front(), std::string(64, 'a')),
       std::nullopt, "K.run has no usable size."},
      {"a manifest over the cap", big, std::nullopt, "The update manifest is too large (262145 bytes; limit 262144)."},
  };
  for (const Row& row : rows) {
    publish(row.manifest, row.signature);
    // publish() writes a signature file even for an empty text, so the file has to be removed
    // afterwards to be really absent.
    if (row.name == "no signature file") std::filesystem::remove(server.folder() / "releases" / "kelto-update.sig");
    UpdateCheckResult result = check();
    std::string message = row.message.empty()
                              ? "This feed has no kelto-update.sig, but this build requires a signed manifest."
                              : row.message;
    EXPECT_EQ(to_text(result.status), to_text(error_update_status(message))) << row.name;
    EXPECT_FALSE(result.download_ready);
    EXPECT_FALSE(std::filesystem::exists(notice())) << row.name;
  }
  // None of the faulty manifests may be kept, or a later download could start from one.
  EXPECT_FALSE(state.latest_manifest());
}

TEST_F(UpdateCheck, ASignatureOverTheCapCountsAsMissing) {
  std::string manifest = publish_installer("0.2.0", "installer");
  // The text is one byte over 262144. The answer is the one for a missing file, not a base64 or
  // length error, so the content is not judged.
  publish(manifest, std::string(262145, 'A'));
  EXPECT_EQ(check().status.message, "This feed has no kelto-update.sig, but this build requires a signed manifest.");
}

TEST_F(UpdateCheck, OurOwnVersionIsCurrentAndDropsAnEarlierNotice) {
  publish(publish_installer("0.2.0", "installer"));
  check();
  // Without this the last expectation would prove nothing, as the notice might not have been
  // written at all.
  ASSERT_TRUE(std::filesystem::exists(notice()));
  publish(publish_installer("0.1.16", "installer"));
  UpdateCheckResult result = check();
  EXPECT_EQ(result.status.state, "current");
  EXPECT_EQ(result.status.file_name, installer_name);
  EXPECT_FALSE(result.download_ready);
  EXPECT_FALSE(std::filesystem::exists(notice()));
}

TEST_F(UpdateCheck, DownloadsTheInstallerWithProgressAndMakesItReady) {
  EXPECT_EQ(download_latest_update(state, recorder.emit(), signer.public_key_hex()).error().message,
            "Run a check for updates first.");
  // This is 2097152 bytes, enough to expect more than one progress event.
  const std::string content(2 << 20, 'i');
  publish(publish_installer("0.2.0", content));
  check();
  auto ready = download_latest_update(state, recorder.emit(), signer.public_key_hex());
  ASSERT_TRUE(ready) << ready.error().message;
  EXPECT_EQ(ready->state, "ready");
  EXPECT_EQ(ready->path, (updates() / installer_name).string());
  EXPECT_EQ(ready->message, installer_digest);
  EXPECT_EQ(test::slurp(updates() / installer_name), content);
  EXPECT_EQ(test::slurp(notice()), to_text(*ready));

  std::vector<std::string> progress = recorder.payloads("update://progress");
  const std::string total = std::to_string(content.size());
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), R"({"downloaded":0,"total":)" + total + R"(,"state":"downloading"})");
  EXPECT_EQ(progress.back(), R"({"downloaded":)" + total + R"(,"total":)" + total + R"(,"state":"verifying"})");
  // The first and last events are checked above, so the loop covers just those between them;
  // "verifying" may appear only at the end.
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) EXPECT_TRUE(progress[i].ends_with(R"("downloading"})"));
  auto events = recorder.events();
  EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"update://status", to_text(*ready)}));
}

TEST_F(UpdateCheck, AnInstallerThatIsNotTheOneDescribedIsDiscarded) {
  std::string manifest = publish_installer("0.2.0", "installer");
  publish(manifest);
  check();
  // The feed changes after the check, so the manifest in the state still promises 9 bytes. Eight
  // bytes are found short once the download has ended, while the 18 bytes put there later break
  // the limit of 9. Both leave no file behind.
  server.put("releases/" + installer_name, "installe");
  auto short_one = download_latest_update(state, recorder.emit(), signer.public_key_hex());
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().message,
            "The downloaded update changed size: expected 9 bytes, found 8. The download was discarded.");
  EXPECT_FALSE(std::filesystem::exists(updates() / installer_name));
  // A failed download leaves the offer standing, which is why the second attempt below needs no
  // new check.
  EXPECT_EQ(state.status()->state, "available");

  server.put("releases/" + installer_name, "installer and more");
  auto long_one = download_latest_update(state, recorder.emit(), signer.public_key_hex());
  ASSERT_FALSE(long_one);
  EXPECT_EQ(long_one.error().message, "The download is larger than the 9 bytes the manifest gives.");
  EXPECT_FALSE(std::filesystem::exists(updates() / installer_name));
}

TEST_F(UpdateCheck, ABuildWithoutAReleaseKeyChecksUnsignedButNeverDownloads) {
  publish(publish_installer("0.2.0", "installer"), "");
  // Called directly because check() would pass the signer's key. The empty key lets the check
  // succeed with is_signed false, but the download is refused although the installer on the feed
  // matches its manifest.
  UpdateCheckResult result = run_update_check(runtime, state, recorder.emit(), "");
  EXPECT_EQ(result.status.state, "available");
  EXPECT_FALSE(result.status.is_signed);
  EXPECT_EQ(download_latest_update(state, recorder.emit(), "").error().message,
            "This build carries no release key, so it does not download updates.");
}

}  // namespace
}  // namespace update
