// The headless request decoder against mutated requests: every one is decoded or refused with a
// text, and a decoded one never names a path with a NUL byte.
#include <gtest/gtest.h>

#include "app/headless.hpp"
#include "support/mutation_fuzz.hpp"

namespace app {
namespace {

const std::vector<std::string> kSeeds = {
    R"({"action":"convert","paths":["/a/b.png","c d.jpg"],"target":"png","outputDir":"/out","report":"/r.json"})",
    R"({"action":"rotate","paths":[],"report":"r.json","jobId":"x"})",
    R"(["convert",["/a.heic"],"jpg",null,"/tmp/r.json"])",
    R"(["merge",["a.pdf","b.pdf"],null,"/o","/r"])",
    R"({"report":"/r","paths":["\u00e9"],"action":"text","target":null})",
};

TEST(HeadlessFuzz, MutatedRequestsAreDecodedOrRefused) {
  test::fuzz_with_mutations(kSeeds, 100000, [](std::string_view text) {
    auto request = decode_headless_request(text);
    if (!request) {
      EXPECT_FALSE(request.error().message.empty());
      return;
    }
    for (const std::string& path : request->paths) EXPECT_EQ(path.find('\0'), std::string::npos);
    EXPECT_EQ(request->report.find('\0'), std::string::npos);
    if (request->output_dir) {
      EXPECT_EQ(request->output_dir->find('\0'), std::string::npos);
    }
  });
}

}  // namespace
}  // namespace app
