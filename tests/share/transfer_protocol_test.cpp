/*
 * Checks what a file transfer puts on the wire and on disk: the JSON header and its size limits,
 * the progress and offer payloads, the address and place of the notice window, and the names given
 * to received files. Payloads are compared as exact text, so key order and error wording count as
 * part of the contract. The file name tests follow a received name from cleaning, through
 * numbering when it is taken, to the move of the finished part file into the folder.
 */
#include "share/transfer_protocol.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "share/receiver.hpp"
#include "support/temp_dir.hpp"

namespace share {
namespace {

TEST(TransferHeader, EncodesAllSevenKeysInOrder) {
  // The quotes in the name force escaping, which has to survive the round trip below.
  TransferHeader header{"a \"b\".txt", 12, "alpha", "t-1", "b-1", 1, 3};
  EXPECT_EQ(
      encode_transfer_header(header),
      R"({"fileName":"a \"b\".txt","size":12,"peerName":"alpha","transferId":"t-1","batchId":"b-1","batchIndex":1,"batchTotal":3})");
  EXPECT_EQ(decode_transfer_header(encode_transfer_header(header)), header);
}

// Pairs a header text with either the header it decodes to or the error it must give.
struct HeaderCase {
  std::string text;
  core::Expected<TransferHeader> expected;
};

TEST(TransferHeader, DecodesObjectsAndArraysAndRefusesBadValues) {
  // Missing keys keep their defaults, unknown keys are skipped, and an array fills the fields by
  // position, where it may stop early but not run over. The numbers sit at the edges:
  // 18446744073709551615 is the largest u64 and still fits, while 4294967296 is one more than a
  // u32 holds. Error columns count from 1 and point at the last character read, so in {"size":-1}
  // the digit 1 is column 10.
  const std::vector<HeaderCase> cases = {
      {"{}", TransferHeader{}},
      {" \n{\"size\":5,\"fileName\":\"x\",\"version\":[1,{\"a\":2}]}\t", TransferHeader{"x", 5}},
      {R"(["x",5,"p","t","b",1,2])", TransferHeader{"x", 5, "p", "t", "b", 1, 2}},
      {R"(["x",5])", TransferHeader{"x", 5}},
      {R"({"size":18446744073709551615})", TransferHeader{"", 18446744073709551615ull}},
      {R"({"size":1,"size":2})", core::fail("duplicate field `size` at line 1 column 16")},
      {R"({"size":-1})", core::fail("invalid value: integer `-1`, expected u64 at line 1 column 10")},
      {R"({"batchIndex":4294967296})",
       core::fail("invalid value: integer `4294967296`, expected u32 at line 1 column 24")},
      {R"({"fileName":5})", core::fail("invalid type: integer `5`, expected a string at line 1 column 13")},
      {R"({"size":"5"})", core::fail("invalid type: string \"5\", expected u64 at line 1 column 11")},
      {R"(["x",5,"p","t","b",1,2,3])",
       core::fail("invalid length 8, expected struct TransferHeader with 7 elements at line 1 column 24")},
      {R"({} x)", core::fail("trailing characters at line 1 column 4")},
      {R"("x")", core::fail("invalid type: string \"x\", expected struct TransferHeader at line 1 column 3")},
  };
  // Turning both outcomes into text lets one comparison cover headers and errors, and a failing
  // case prints what came back.
  auto shown = [](const core::Expected<TransferHeader>& result) {
    return result ? encode_transfer_header(*result) : "error: " + result.error().message;
  };
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(shown(decode_transfer_header(c.text)), shown(c.expected)) << c.text;
  }
}

TEST(TransferHeader, SizeLimits) {
  // Both ends of the range 1 to 65536 are allowed, and the values just outside it are refused.
  EXPECT_FALSE(is_valid_header_size(0));
  EXPECT_TRUE(is_valid_header_size(1));
  EXPECT_TRUE(is_valid_header_size(65536));
  EXPECT_FALSE(is_valid_header_size(65537));
  EXPECT_EQ(from_big_endian(big_endian(65536)), 65536u);
  auto bytes = big_endian(0x01020304);
  // The most significant byte goes first. The explicit length is needed because the array is raw
  // bytes without a terminator.
  EXPECT_EQ(std::string(bytes.data(), 4), std::string("\x01\x02\x03\x04", 4));
}

TEST(TransferEvent, PayloadKeysInOrder) {
  // A path that is not known yet is written as null, so the key is present in this event too.
  EXPECT_EQ(
      core::to_compact(to_json(ShareTransferEvent{"t", "a.txt", "bob", 3, 9, "sending", std::nullopt})),
      R"({"transferId":"t","fileName":"a.txt","peerName":"bob","sent":3,"total":9,"state":"sending","path":null})");
}

TEST(Notice, AddressAndPlacement) {
  ShareOffer offer{"t", "é.txt", 5, "bob"};
  std::string json = R"({"transferId":"t","fileName":"é.txt","size":5,"peerName":"bob","timeoutSeconds":45})";
  std::string hex;
  // The offer travels in the address as two hex digits for each UTF-8 byte. The loop variable must
  // be unsigned: the bytes of é lie above 0x7F and would be negative where plain char is signed.
  for (unsigned char c : json) hex += fmt::format("{:02x}", c);
  EXPECT_EQ(notice_address(offer), "index.html?view=share-notice&offer=" + hex);

  // One file of a batch names its place; a place outside the batch is left out.
  offer.batch_index = 1;
  offer.batch_total = 3;
  EXPECT_EQ(core::to_compact(to_json(offer)),
            R"({"transferId":"t","fileName":"é.txt","size":5,"peerName":"bob","timeoutSeconds":45,)"
            R"("batchIndex":1,"batchTotal":3})");
  // The index counts from zero and must stay below the total, so 3 of 3 is outside and the payload
  // falls back to the form for a single file.
  offer.batch_index = 3;
  EXPECT_EQ(core::to_compact(to_json(offer)), json);

  // Window positions are in logical pixels: at scale 2.0 the 3840 by 2160 monitor counts as 1920
  // by 1080.
  core::WindowSpec spec = notice_window_spec(offer, "share-1", core::Monitor{"m", 0, 0, 3840, 2160, 2.0});
  EXPECT_EQ(spec.label, "share-1");
  EXPECT_EQ(spec.title, "Kelto");
  EXPECT_EQ(spec.width, 400);
  EXPECT_EQ(spec.height, 190);
  // 428 is the window's width of 400 plus a margin of 28 to the right edge; the 218 below is the
  // height of 190 plus the same margin.
  EXPECT_EQ(spec.x, 1920 - 428);
  EXPECT_EQ(spec.y, 1080 - 218);
  EXPECT_TRUE(spec.always_on_top && spec.skip_taskbar && spec.transparent && spec.focused && spec.visible);
  EXPECT_FALSE(spec.resizable || spec.decorations);
  // On a monitor 300 wide the sum would give 300 - 428 = -128, so the position is held at 16
  // instead of leaving the screen.
  EXPECT_EQ(notice_window_spec(offer, "share-1", core::Monitor{"m", 0, 0, 300, 100, 1.0}).x, 16);
  EXPECT_FALSE(notice_window_spec(offer, "share-1", std::nullopt).x.has_value());
}

TEST(FileName, Sanitiser) {
  std::string long_name;
  for (int i = 0; i < 250; ++i) long_name += "\xE6\x96\x87";  // 文, three bytes each
  std::string ascii(250, 'a');
  // Two limits apply, 200 characters and 255 bytes. The ASCII name meets the first, while the
  // three-byte characters meet the second after 85 of them (85 * 3 = 255). Only the part after the
  // last slash or backslash counts, and names with a colon, control characters or broken UTF-8 are
  // refused, not repaired. The string with a null byte needs its explicit length, or it would end
  // at "a" and be a valid name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"photo.jpg", "photo.jpg"},
      {R"(C:\temp\photo.jpg)", "photo.jpg"},
      {"../../evil.txt", "evil.txt"},
      {"  spaced name.txt \u3000", "spaced name.txt"},
      {".profile", ".profile"},
      {"a/b/", std::nullopt},
      {"C:evil.txt", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"dir/.", std::nullopt},
      {"..", std::nullopt},
      {std::string("a\0b.txt", 7), std::nullopt},
      {"line\nbreak.txt", std::nullopt},
      {"tab\t.txt", std::nullopt},
      {"del\x7F.txt", std::nullopt},
      {"c1\xC2\x85.txt", std::nullopt},
      {"bad\xFF.txt", std::nullopt},
      {ascii, std::string(200, 'a')},
      {long_name, long_name.substr(0, 85 * 3)},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(sanitize_share_file_name(name), expected) << name;
  }
}

TEST(FileName, NumberedNames) {
  // The number goes before the last extension only, and a leading dot does not start one.
  EXPECT_EQ(numbered_name("report.pdf", 2), "report 2.pdf");
  EXPECT_EQ(numbered_name("archive.tar.gz", 2), "archive.tar 2.gz");
  EXPECT_EQ(numbered_name("notes", 3), "notes 3");
  EXPECT_EQ(numbered_name(".profile", 2), ".profile 2");
  std::string long_name;
  // These 85 characters fill the 255 bytes alone, so the stem has to shrink to make room for the
  // number and the extension.
  for (int i = 0; i < 85; ++i) long_name += "\xE6\x96\x87";
  std::string numbered = numbered_name(long_name + ".txt", 12);
  EXPECT_LE(numbered.size(), 255u);
  EXPECT_TRUE(numbered.ends_with(" 12.txt"));
  // The ending " 12.txt" takes 7 bytes; what remains must be a whole number of three-byte
  // characters.
  EXPECT_EQ((numbered.size() - 7) % 3, 0u);  // cut between characters
}

TEST(FileName, MoveToAFreeNameNeverReplaces) {
  test::TempDir dir;
  // Writes a part file that holds its own name as text, so the content later tells which source
  // ended up under which name. It is closed before the move, so the text is on file by then.
  auto part = [&](const std::string& content) {
    std::filesystem::path path = dir.path() / (content + ".kelto-part");
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(content.c_str(), file);
    std::fclose(file);
    return path;
  };
  EXPECT_EQ(move_to_free_name(part("one"), dir.path(), "report.pdf").value(), dir.path() / "report.pdf");
  EXPECT_EQ(move_to_free_name(part("two"), dir.path(), "report.pdf").value(), dir.path() / "report 2.pdf");
  std::filesystem::create_directory(dir.path() / "report 3.pdf");  // any entry takes the name
  EXPECT_EQ(move_to_free_name(part("three"), dir.path(), "report.pdf").value(), dir.path() / "report 4.pdf");
  // After two more moves under the same wanted name, the first file must still hold its own text.
  std::ifstream first(dir.path() / "report.pdf");
  std::string content;
  first >> content;
  EXPECT_EQ(content, "one");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "one.kelto-part"));
  // A source that does not exist is an error with the system's text, not a reason to try further
  // numbers.
  auto missing = move_to_free_name(dir.path() / "gone.kelto-part", dir.path(), "x.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace share
