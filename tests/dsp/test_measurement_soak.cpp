// A long 3D measurement in stepped mode: the memory in use stays flat from cycle to cycle (the
// sanitizer run adds the leak check at exit).
#include <malloc.h>

#include <cstddef>

#include "measurement_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSARAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARAN_ASAN 1
#endif
#endif
#ifdef TESSARAN_ASAN
// From the sanitizer runtime (GCC installs no header for it): bytes the program holds now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tessaran::testing {
namespace {

std::size_t bytes_in_use() {
#ifdef TESSARAN_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

TEST_F(MeasurementTest, FiveHundredCyclesOf3dNeitherGrowNorLeak) {
  engine->correlation_3d_button();
  std::size_t settled = 0;
  for (int i = 1; i <= 500; ++i) {
    cycle();
    display.calls.clear();  // the test's own record of the drawing would grow
    if (i == 20) settled = bytes_in_use();
  }
  const std::size_t final_bytes = bytes_in_use();
  EXPECT_EQ(engine->signal().block_count, 500);
  EXPECT_EQ(engine->state().history_rows, kHistoryRows - 1);
  EXPECT_TRUE(same_values(engine->signal().cross_avg, latest_block_cross(engine->signal())));
  // One cycle's streams alone are 160 kB: growth by a fraction of that over 480 cycles means
  // nothing is kept per cycle.
  EXPECT_LT(final_bytes, settled + 64 * 1024) << "settled " << settled << ", after 500 cycles " << final_bytes;
  engine->stop_corr();
}

}  // namespace
}  // namespace tessaran::testing
