// A text of one line of a few hundred megabytes is typed out in bounded memory: the
// program's peak memory stays far below the size of the line.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cp437.h"
#include "reader.h"
#include "testkit/headless_run.h"
#include "testkit/snapshot_checks.h"

namespace {

using pccon::cp437;
using pccon::Text;

TEST(BuchstabMemory, HugeSingleLineIsShownInBoundedMemory) {
  const std::string folder = pccon::testing::make_temporary_folder();
  // One screen row of blanks and codes above 127 (none of them waits a tick), repeated:
  // 3,750,000 rows make one line of 300,000,000 bytes without a line end.
  Text row(cp437<"ä ░▒▓ ß ö ü ">);
  while (row.size() < 80) row += ' ';
  row.resize(80);
  row.back() = cp437<"█">[0];
  constexpr std::size_t rows = 3'750'000;
  const std::size_t size = rows * row.size();
  {
    std::FILE* f = std::fopen((folder + "/zeile.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    Text block;
    for (int i = 0; i < 1000; ++i) block += row;
    for (std::size_t i = 0; i < rows / 1000; ++i)
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    ASSERT_EQ(std::fclose(f), 0);
  }

#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory aside (256 MB by default) before it is used again;
  // that would hide what the reader itself holds, so the child keeps almost none aside.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string own_options = sanitizer_options ? sanitizer_options : "";
  ::setenv("ASAN_OPTIONS", (own_options + ":quarantine_size_mb=1").c_str(), 1);
#endif
  pccon::testing::RunOptions options;
  options.args = {"zeile.txt"};
  options.keys = "<snap>x";
  options.directory = folder;
  const auto r = pccon::testing::run_headless("buchstab", options);
#if defined(__SANITIZE_ADDRESS__)
  ::setenv("ASAN_OPTIONS", own_options.c_str(), 1);
#endif
  ASSERT_EQ(r.status, 0) << r.err;
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  const auto peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  // Holding the line would take at least its 300 MB; a few pieces take a few megabytes.
  EXPECT_LT(peak_bytes, std::size_t{64} << 20) << "peak memory of the reader: " << peak_bytes
                                               << " bytes for a line of " << size;

  // The line came out whole: the rows above it all repeat the pattern, it ends exactly at a
  // row's end (so an empty row follows), and not one character waited.
  const auto& s = r.snapshots.at(0);
  EXPECT_EQ(s.tick, 0);
  for (int n = 1; n <= 19; ++n) EXPECT_EQ(pccon::testing::row_of(s, n), row) << "row " << n;
  for (int n = 20; n <= 22; ++n) EXPECT_EQ(s.row_text(n), std::string(80, ' ')) << "row " << n;
  EXPECT_EQ(s.fg(19, 80), 'b');
  EXPECT_EQ(s.fg(23, 1), 'b');  // the prompt takes the colours of the last character
}

}  // namespace
