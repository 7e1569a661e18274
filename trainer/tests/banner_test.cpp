// The enciphered banner lines: they come out as their plain text, and the stored file is
// exactly what the encipher tool makes of the plain lines.
#include <gtest/gtest.h>

#include <string>

#include "banner_lines.h"
#include "testkit/child_process.h"
#include "tools/banner_cipher.h"
#include "tools/banner_plain.h"
#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

// Checks the banner lines from both sides: Trainer::unscramble_line must turn the stored form into
// the plain lines, and the encipher tool must produce the stored file byte for byte. Two stored
// bytes stand for one character, so 76 bytes give 38. Hand-made pairs pin down the decoding rule,
// and a round trip through BannerCipher covers the codes 1 to 255.
TEST(BannerLines, EveryStoredLineComesOutAsItsPlainText) {
  for (std::size_t k = 0; k < stored_banner_lines.size(); ++k) {
    EXPECT_EQ(stored_banner_lines[k].size(), 76u) << k;
    const Text plain = Trainer::unscramble_line(stored_banner_lines[k]);
    EXPECT_EQ(plain, tools::plain_banner_lines[k]) << k;
    EXPECT_EQ(plain.size(), banner_line_length) << k;
    // The stored form does not show the plain text.
    EXPECT_EQ(std::string_view(stored_banner_lines[k]).find(tools::plain_banner_lines[k].substr(2, 6)),
              std::string_view::npos)
        << k;
  }
}

TEST(BannerLines, StoredFileIsWhatTheToolWrites) {
  // Written to a temporary folder, so the test compares with the source file without replacing it.
  const std::string made = pccon::testing::make_temporary_folder() + "/banner_lines.cpp";
  pccon::testing::SpawnOptions tool;
  tool.args = {made};
  tool.env = pccon::testing::current_environment();
  tool.output.reset();
  tool.errors.reset();
  // Fatal on failure, because without the tool's output there is nothing to compare.
  ASSERT_EQ(pccon::testing::run_to_end(ZAHLWERK_ENCIPHER_TOOL, tool), 0);
  EXPECT_EQ(pccon::testing::read_whole_file(made),
            pccon::testing::read_whole_file(ZAHLWERK_SOURCE_DIR "/banner_lines.cpp"))
      << "run the build target zahlwerk_update_banner_lines after changing the plain lines";
}

// A first byte below 112 makes the second byte the character; from 112 on, the character is a
// third of the pair's sum, rounded to nearest. A last byte without a partner is dropped.
TEST(BannerLines, UnscrambleTakesPairsByTheThreshold) {
  struct Case {
    const char* name;
    std::string stored;
    std::string plain;
  };
  // Takes codes as int and casts them, since values such as 200 do not fit a signed char.
  const auto bytes = [](std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
  };
  const std::vector<Case> cases = {
      {"below_threshold_gives_second", bytes({111, 'A', 1, 'b'}), "Ab"},
      {"at_threshold_sums", bytes({112, 83}), "A"},         // 195 / 3 = 65
      {"a_third_rounds_down", bytes({200, 2}), "C"},        // 67.33 -> 67
      {"two_thirds_round_up", bytes({200, 3}), "D"},        // 67.67 -> 68
      {"high_codes", bytes({255, 132, 200, 0}), bytes({129, 67})},  // ü, C
      {"odd_byte_left_over", bytes({1, 'x', 2}), "x"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Trainer::unscramble_line(c.stored), c.plain) << c.name;
}

TEST(BannerLines, CipherRoundTripsEveryCodeInBothForms) {
  std::string all;
  // Code 0 is left out, which gives 255 characters and thus 255 pairs.
  for (int code = 1; code < 256; ++code) all += static_cast<char>(code);
  for (std::uint32_t seed : {1u, 2u, 3u, 77u}) {
    tools::BannerCipher cipher(seed);
    const std::string stored = cipher.encipher(all);
    ASSERT_EQ(stored.size(), 2 * all.size());
    EXPECT_EQ(Trainer::unscramble_line(stored), all) << seed;
    int summed = 0;
    for (std::size_t i = 0; i < stored.size(); i += 2) {
      EXPECT_NE(stored[i], '\0');
      EXPECT_NE(stored[i + 1], '\0');
      // The cast matters where char is signed: codes above 127 would otherwise be negative and
      // count as below the threshold.
      summed += static_cast<unsigned char>(stored[i]) >= banner_threshold;
    }
    // Wide bounds out of 255 pairs: they show that both forms occur often without fixing the exact
    // mix.
    EXPECT_GT(summed, 50) << seed;
    EXPECT_LT(summed, 200) << seed;
  }
}

}  // namespace
}  // namespace zahlwerk::testing
