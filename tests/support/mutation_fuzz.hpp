#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A seeded mutation loop: each case is a seed with a few random edits (a byte changed, inserted
// or removed, a slice doubled, the text cut short), fed to `target`. Fixed seed and count, so a
// failure repeats; the case that failed is printed. No case may take a second.
inline void fuzz_with_mutations(const std::vector<std::string>& seeds, std::size_t iterations,
                                const std::function<void(std::string_view)>& target) {
  // Bytes that matter to a JSON reader, beside random ones.
  static constexpr char kBytes[] = "{}[]\":,\\ \n0123456789-+.eEtrufalsn\x00\xc3\xa9\xff\xef\xbb\xbf";
  const std::string_view kInteresting(kBytes, sizeof kBytes - 1);
  std::mt19937_64 random(0x6b656c746fULL);
  auto pick = [&](std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound); };
  std::chrono::duration<double> slowest{0};
  for (std::size_t i = 0; i < iterations; ++i) {
    std::string text = seeds[pick(seeds.size())];
    std::size_t edits = 1 + pick(4);
    for (std::size_t e = 0; e < edits; ++e) {
      std::size_t at = pick(text.size() + 1);
      char byte = random() % 2 ? kInteresting[pick(kInteresting.size())] : static_cast<char>(random());
      switch (pick(5)) {
        case 0:
          if (at < text.size()) text[at] = byte;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        case 2:
          if (at < text.size()) text.erase(at, 1 + pick(3));
          break;
        case 3: {
          std::size_t length = pick(std::min<std::size_t>(64, text.size() - std::min(at, text.size())) + 1);
          text.insert(at, text.substr(std::min(at, text.size()), length));
          break;
        }
        default:
          text.resize(at);
          break;
      }
    }
    auto start = std::chrono::steady_clock::now();
    target(text);
    auto took = std::chrono::steady_clock::now() - start;
    if (took > slowest) slowest = took;
    ASSERT_LT(std::chrono::duration<double>(took).count(), 1.0) << "case " << i << ": " << testing::PrintToString(text);
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "case " << i << ": " << testing::PrintToString(text);
      return;
    }
  }
  testing::Test::RecordProperty("slowest_case_ms", static_cast<int>(slowest.count() * 1000));
}

}  // namespace test
