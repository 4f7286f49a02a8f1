// The correlation-file reader on arbitrary bytes. Small block lengths let inputs of fuzzer size
// reach the positional blocks. Whatever is read must write out and read back to the same
// spectra, and its pipe must lay out and locate without overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dsp/signal_data.h"
#include "files/correlation_file.h"
#include "fuzz/fuzz_helpers.h"
#include "pipe/leak_position.h"

namespace {

using namespace tessaran;
using fuzzing::as_read_back;

void check_round_trip(const CorrelationFileData& d, int block_len) {
  const std::string text = format_correlation_file(d.header, d.cross_avg, d.mag_a, d.mag_b);
  const CorReadResult again = parse_correlation_file(text, block_len, 0.0);
  if (!again.data) __builtin_trap();
  const CorrelationFileData& e = *again.data;
  for (int i = 0; i < block_len; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (e.cross_avg[k].re != d.cross_avg[k].re || e.cross_avg[k].im != d.cross_avg[k].im ||
        e.mag_a[k] != d.mag_a[k] || e.mag_b[k] != d.mag_b[k])
      __builtin_trap();
  }
  if (e.header.section_count != d.header.section_count ||
      e.header.filter_li != d.header.filter_li || e.header.filter_re != d.header.filter_re)
    __builtin_trap();
  // Texts in any script come back (the code page switches to UTF-8 where it must).
  const GpsPosition& g = d.header.gps;
  const GpsPosition& h = e.header.gps;
  if (g.home_type == kHomeTypePosition &&
      (h.home_location_lat != as_read_back(g.home_location_lat) ||
       h.home_location_lon_d != as_read_back(g.home_location_lon_d)))
    __builtin_trap();
  for (int i = 0; i < d.header.section_count; ++i) {
    const Tsection& x = d.header.sections[static_cast<std::size_t>(i)];
    const Tsection& y = e.header.sections[static_cast<std::size_t>(i)];
    // A hand-entered velocity has no material: its texts read as the single blank.
    const auto expected = [&](const std::string& t) { return x.man ? std::string(kHandText) : as_read_back(t); };
    if (x.vel != y.vel || x.man != y.man || y.material != expected(x.material) ||
        y.diameter != expected(x.diameter))
      __builtin_trap();
  }
}

void check_pipe(const CorrelationHeader& h, const SignalData& axis) {
  PipeModel pipe;
  pipe.section_count = h.section_count;
  for (int i = 0; i < h.section_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    pipe.pipe_sections[k].length = h.sections[k].length;
    pipe.pipe_sections[k].vel = h.sections[k].vel;
  }
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, axis);
  compute_end_margin(pipe, 10);
  for (int pos : {0, pipe.pipe_start, axis.centre_index, axis.block_len - 1})
    get_distance_A(pipe, pos, axis.block_len, axis.centre_index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SignalData axis;  // only its block length, centre and sample rate are read
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int block_len : {0, 3}) {
    const CorReadResult r = parse_correlation_file(bytes, block_len, 45000.0);
    if (!r.data) continue;
    if (r.data->header.section_count < 0 || r.data->header.section_count > kMaxSections)
      __builtin_trap();
    check_round_trip(*r.data, block_len);
    check_pipe(r.data->header, axis);
  }
  return 0;
}
