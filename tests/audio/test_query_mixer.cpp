// Device query and the mixer part on the simulated device and mixer.
#include "audio_fixture.h"
#include "audio/sim/sim_mixer.h"

namespace audio_test {
namespace {

// Checks what the device query and the mixer report about a simulated card, and how mixer changes
// reach the program. The queries build texts from what the device answers, while the mixer keeps a
// list of lines that lookups, controls, meters and notifications all use. Values are written or
// read through a destination and source pair and checked against the simulation's control numbers.
// Notifications wait in the main queue until a test drains it.
constexpr const char* kSimFormats =
    "11.025/22.05/44.1 kHz, Mono/Stereo, 8/16-bit, Playback Controls: Separate L/R Volume";

// Query opens the recorder and the player together to find out whether the device can do both.
// Joining the texts needs one std::string, since two character pointers cannot be added.
TEST_F(AudioTest, QueryDescribesTheOutputDeviceAndItsDuplexAbility) {
  std::string product, formats;
  ASSERT_TRUE(audio.Query(product, formats));
  EXPECT_EQ(product, "Simulated sensors");
  EXPECT_EQ(formats, std::string("Full-duplex support, ") + kSimFormats);
  // The duplex test leaves both devices closed again, the player through its close request.
  EXPECT_FALSE(audio.Recorder().device_open());
  // The player's close request is still in the queue here, so its device counts as closed only
  // after draining.
  main.drain();
  EXPECT_FALSE(audio.Player().device_open());
}

// The volume has to be set while the driver still accepts it; after the switch below a new value
// would be ignored. The unequal sides show that both come through Query unchanged and unswapped.
TEST_F(AudioTest, QueryReportsAVolumeTheDriverIgnoresAndLeavesItAsItWas) {
  audio.Player().SetVolume(100, 200);
  sim.set_volume_controllable(false);
  std::string product, formats;
  ASSERT_TRUE(audio.Query(product, formats));
  EXPECT_EQ(formats, std::string("Full-duplex support, ") + kSimFormats +
                         " (not controllable with this DeviceID driver)");
  std::uint16_t left = 0, right = 0;
  audio.Player().GetVolume(left, right);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 200);
}

// Only device 0 exists. The texts start filled to show that a refused Query empties them instead
// of leaving old answers.
TEST_F(AudioTest, QueryWithoutASecondDeviceOrInputIsRefusedOrHalfDuplex) {
  std::string product = "x", formats = "y";
  audio.SetAudioDeviceID(1);
  EXPECT_FALSE(audio.Query(product, formats));
  EXPECT_EQ(audio.ErrorMessage, "No waveform device available");
  EXPECT_TRUE(product.empty());
  EXPECT_TRUE(formats.empty());

  audio.SetAudioDeviceID(0);
  // An input that cannot be opened does not fail the query; it only changes the first words to
  // half-duplex.
  sim.faults().arm(SimOp::open_in, MMSYSERR_ALLOCATED);
  ASSERT_TRUE(audio.Query(product, formats));
  EXPECT_EQ(formats, std::string("Half-duplex support, ") + kSimFormats);
}

// The simulated mixer's lines in enumeration order: (destination, source, name).
TEST_F(AudioTest, MixerListsDestinationsWithTheirSourcesAndControls) {
  // Entry 0 stands for the mixer device itself, with 65535 as its destination. The seven real
  // lines follow, each destination before its sources, so expected[i] is compared with lines[i +
  // 1].
  const auto& lines = audio.Mixer.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].Name, "Simulated sensors");
  EXPECT_EQ(lines[0].Destination, 65535);
  EXPECT_EQ(lines[0].CtrlType, 0);
  // The control type is a set of bits: 64 for a mono line and 128 for one without mute, so Line In
  // has 192. The meter number is the count of channels it reads, 0 where there is no meter.
  const struct {
    std::uint16_t dest, source;
    const char* name;
    std::uint16_t ctrl_type, meter;
    bool available, mono, speakers;
  } expected[] = {
      {0, 0, "Speakers", 0, 2, true, false, true},        {0, 1, "Wave", 0, 2, true, false, true},
      {0, 2, "Line In", 192, 0, true, true, true},        {0, 3, "CD Audio", 128, 0, false, false, true},
      {1, 0, "Recording Control", 0, 0, true, false, false}, {1, 1, "Sensors A/B", 0, 2, true, false, false},
      {1, 2, "Microphone", 64, 1, true, true, false},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    const TMixDetails& r = lines[i + 1];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(r.Destination, e.dest);
    EXPECT_EQ(r.Source, e.source);
    EXPECT_EQ(r.Name, e.name);
    EXPECT_EQ(r.CtrlType, e.ctrl_type);
    EXPECT_EQ(r.Meter, e.meter);
    EXPECT_EQ(r.Available, e.available);
    EXPECT_EQ(r.Mono, e.mono);
    EXPECT_EQ(r.Speakers, e.speakers);
  }
  EXPECT_EQ(lines[7].Mute, true);  // the microphone starts muted
  EXPECT_EQ(lines[2].Left, 0xC000);
  // A position in this list is the source number, with the destination itself at 0. The
  // unavailable CD Audio therefore leaves an empty name at position 3 instead of being dropped,
  // which would shift later sources.
  EXPECT_EQ(audio.Mixer.GetSources(0), (std::vector<std::string>{"Speakers", "Wave", "Line In", ""}));
  EXPECT_EQ(audio.Mixer.GetSources(1), (std::vector<std::string>{"Recording Control", "Sensors A/B", "Microphone"}));
  EXPECT_TRUE(audio.Mixer.GetSources(7).empty());
  EXPECT_EQ(audio.Mixer.GetDestinations(), (std::vector<std::string>{"Speakers", "Recording Control"}));
  EXPECT_EQ(audio.Mixer.GetName(1, 2), "Microphone");
  EXPECT_EQ(audio.Mixer.GetName(1, 3), "");

  // Unlike GetSources, this text names CD Audio although it is unavailable. Every source is
  // followed by a comma and a space, the last one too.
  std::string product, formats;
  ASSERT_TRUE(audio.Mixer.Query(product, formats));
  EXPECT_EQ(product, "Simulated sensors");
  EXPECT_EQ(formats,
            "Mixer devices present: 1. DeviceID 0 has:\r\nSpeakers: Wave, Line In, CD Audio, "
            "\r\nRecording Control: Sensors A/B, Microphone, ");
}

// Each case writes through SetControl, looks at the raw control in the simulation and reads back
// through GetControl, so an error made the same way in both directions would still show.
TEST_F(AudioTest, MixerControlsOfStereoMonoAndMuteLessLines) {
  std::uint16_t left = 0, right = 0;
  bool mute = true;
  std::uint8_t type = 0;
  // Stereo with mute.
  ASSERT_TRUE(audio.Mixer.SetControl(0, 1, 1000, 2000, true));
  EXPECT_EQ(sim.control_values(4), (std::vector<std::uint32_t>{1000, 2000}));
  EXPECT_EQ(sim.control_values(5), (std::vector<std::uint32_t>{1}));
  ASSERT_TRUE(audio.Mixer.GetControl(0, 1, left, right, mute, type));
  EXPECT_EQ(left, 1000);
  EXPECT_EQ(right, 2000);
  EXPECT_TRUE(mute);
  EXPECT_EQ(type, 0);
  // Mono: the left volume alone is written and read back on both sides.
  ASSERT_TRUE(audio.Mixer.SetControl(1, 2, 3000, 9999, false));
  EXPECT_EQ(sim.control_values(13), (std::vector<std::uint32_t>{3000}));
  ASSERT_TRUE(audio.Mixer.GetControl(1, 2, left, right, mute, type));
  EXPECT_EQ(left, 3000);
  EXPECT_EQ(right, 3000);
  EXPECT_FALSE(mute);
  EXPECT_EQ(type, 64);
  // No mute control (bit 128): the volume is written and the call succeeds.
  ASSERT_TRUE(audio.Mixer.SetControl(0, 2, 500, 0, true));
  EXPECT_EQ(sim.control_values(7), (std::vector<std::uint32_t>{500}));
  ASSERT_TRUE(audio.Mixer.GetControl(0, 2, left, right, mute, type));
  EXPECT_EQ(type, 192);
  EXPECT_EQ(left, 500);
  EXPECT_FALSE(mute);
  // A line that is not there.
  EXPECT_FALSE(audio.Mixer.SetControl(5, 0, 1, 1, false));
  EXPECT_FALSE(audio.Mixer.GetControl(0, 9, left, right, mute, type));
}

// Control 12 is the two-channel meter of Sensors A/B and control 15 the one-channel meter of the
// microphone, whose single value goes to both sides.
TEST_F(AudioTest, PeakMetersReadOneOrTwoChannels) {
  sim.set_control_values(12, {111, 222});
  sim.set_control_values(15, {333});
  std::uint32_t left = 0, right = 0;
  ASSERT_TRUE(audio.Mixer.GetMeter(1, 1, left, right));
  EXPECT_EQ(left, 111u);
  EXPECT_EQ(right, 222u);
  ASSERT_TRUE(audio.Mixer.GetMeter(1, 2, left, right));
  EXPECT_EQ(left, 333u);
  EXPECT_EQ(right, 333u);
  EXPECT_FALSE(audio.Mixer.GetMeter(0, 2, left, right));  // Line In has no meter
  // A meter read that the device refuses returns false but sets no error text, unlike many other
  // failures. The text is cleared first so that an older one cannot hide this.
  sim.faults().arm(SimOp::mixer_get, MMSYSERR_ERROR);
  audio.ErrorMessage.clear();
  EXPECT_FALSE(audio.Mixer.GetMeter(1, 1, left, right));
  EXPECT_TRUE(audio.ErrorMessage.empty());
}

// One change gives two calls through the same callback. The first carries the mixer handle and
// control number, the second the destination and source, so control 5 gives the handle with 5 and
// then 0 with 1. A control that no line owns gives only the first.
TEST_F(AudioTest, ControlChangeNotifiesTheRawValuesAndThenTheLineOfTheControl) {
  std::vector<std::pair<int, int>> changes;
  audio.OnMixerChange = [&](TMixerSettings&, std::uint16_t d, std::uint16_t s) { changes.emplace_back(d, s); };
  sim.notify_mixer_change(5);  // mute of "Wave"
  EXPECT_TRUE(changes.empty());  // delivered on the main thread
  main.drain();
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{SimPlatform::kMixerHandle, 5}, {0, 1}}));
  changes.clear();
  sim.notify_mixer_change(99);  // belongs to no line
  main.drain();
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{SimPlatform::kMixerHandle, 99}}));
}

// With no mixer open, lookups give empty results and the control calls return false without the
// caller checking ready() first.
TEST_F(AudioTest, MixerThatCannotBeOpenedAnswersNothing) {
  audio.SetMixerDeviceID(1);  // no such mixer
  EXPECT_FALSE(audio.Mixer.ready());
  std::uint16_t l, r;
  bool m;
  std::uint8_t t;
  std::uint32_t ml, mr;
  EXPECT_FALSE(audio.Mixer.SetControl(0, 1, 1, 1, false));
  EXPECT_FALSE(audio.Mixer.GetControl(0, 1, l, r, m, t));
  EXPECT_FALSE(audio.Mixer.GetMeter(1, 1, ml, mr));
  EXPECT_TRUE(audio.Mixer.GetSources(0).empty());
  EXPECT_TRUE(audio.Mixer.GetDestinations().empty());
  EXPECT_EQ(audio.Mixer.GetName(0, 0), "");
  std::string product, formats;
  EXPECT_FALSE(audio.Mixer.Query(product, formats));
  bool notified = false;
  audio.OnMixerChange = [&](TMixerSettings&, std::uint16_t, std::uint16_t) { notified = true; };
  // Control 4 belongs to a line when mixer 0 is open. Here the notification must end before the
  // callback, even the raw one.
  audio.Mixer.MixerNotify(MM_MIXM_CONTROL_CHANGE, 0, 4);
  EXPECT_FALSE(notified);

  audio.SetMixerDeviceID(0);
  EXPECT_TRUE(audio.Mixer.ready());
  EXPECT_EQ(audio.Mixer.lines().size(), 8u);  // the list was replaced, not appended to
}

// The line input or the microphone, by the selector's item names in any case; a name it does
// not offer and a card without selector are refused with a text.
TEST_F(AudioTest, CaptureSourceIsChosenByNameWhereTheCardHasASelector) {
  // Names match in any case, but the mixer reports the card's own spelling: choosing "mic" gives
  // "Mic". A refused name leaves the choice as it was.
  EXPECT_EQ(audio.Mixer.CaptureSources(), (std::vector<std::string>{"Line", "Mic"}));
  EXPECT_EQ(audio.Mixer.CaptureSource(), "Line");
  EXPECT_TRUE(audio.Mixer.SelectCaptureSource("mic"));
  EXPECT_EQ(audio.Mixer.CaptureSource(), "Mic");
  EXPECT_FALSE(audio.Mixer.SelectCaptureSource("CD"));
  EXPECT_EQ(audio.ErrorMessage, "The sound card has no capture source \"CD\"");
  EXPECT_EQ(audio.Mixer.CaptureSource(), "Mic");

  // Implements only the line and control calls, all failing, so the capture source calls below run
  // the base class versions: no names, and not supported on selecting.
  struct NoSelector : MixerDevice {
    MMRESULT line_info_destination(std::uint32_t, MIXERLINE&) override { return MIXERR_INVALLINE; }
    MMRESULT line_info_source(std::uint32_t, std::uint32_t, MIXERLINE&) override { return MIXERR_INVALLINE; }
    MMRESULT line_controls(const MIXERLINE&, std::vector<MIXERCONTROL>&) override { return MIXERR_INVALLINE; }
    MMRESULT get_control_details(std::uint32_t, std::uint32_t, std::uint32_t*) override { return MIXERR_INVALCONTROL; }
    MMRESULT set_control_details(std::uint32_t, std::uint32_t, const std::uint32_t*) override {
      return MIXERR_INVALCONTROL;
    }
  } plain;
  EXPECT_TRUE(plain.capture_sources().empty());
  EXPECT_EQ(plain.select_capture_source("Line"), MMSYSERR_NOTSUPPORTED);
  // The whole name has to match: "LINE" passes over "Line In" at 1 and finds "Line" at 2. A name
  // that is not listed gives -1.
  EXPECT_EQ(find_capture_source({"Mic", "Line In", "Line"}, "LINE"), 2);
  EXPECT_EQ(find_capture_source({"Mic"}, "Line"), -1);
}

}  // namespace
}  // namespace audio_test
