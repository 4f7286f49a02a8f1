// Every failure text of the component, each under a fault injected into the simulation.
#include <sstream>

#include "lang/Usprache.h"
#include "audio_fixture.h"

namespace audio_test {
namespace {

struct Rig {
  TestFolder folder;
  SimPlatform sim;
  ManualQueue main;
  TAudio audio{sim, main};
  std::istringstream data{std::string(2000, '\x11')};

  Rig() {
    audio.Recorder().SetNoSamples(100);
    audio.Recorder().SetChannels(TChannels::Stereo);
    audio.Recorder().SetBitsPerSample(TBPS::_16);
    audio.Player().PlayFolder = folder.path();
  }
  bool start() { return audio.Recorder().Start(); }
  bool record_one() {
    if (!start()) return false;
    sim.complete_next_buffer();
    main.drain();
    return audio.Recorder().device_open();
  }
  bool play() {
    audio.Player().Play(&data, nullptr, 0);
    main.drain();
    return audio.Player().device_open();
  }
  bool play_out() {
    play();
    while (sim.complete_next_buffer()) main.drain();
    main.drain();
    return !audio.Player().device_open();
  }
  bool stop_player() {
    play();
    audio.Player().Stop();
    return !audio.Player().device_open();
  }
};

std::string text(MMRESULT code) { return mm_error_text(code); }

TEST(AudioErrors, EveryFailureLeavesItsTextAndAFalseResult) {
  const struct Case {
    const char* what;
    SimOp op;
    MMRESULT code;
    unsigned skip;
    std::function<bool(Rig&)> action;
    bool result;
    std::string message;
  } cases[] = {
      {"open input", SimOp::open_in, MMSYSERR_ALLOCATED, 0, &Rig::start, false,
       "Could not open the input device for recording:  " + text(MMSYSERR_ALLOCATED)},
      {"prepare input header", SimOp::prepare_in, MMSYSERR_NOMEM, 2, &Rig::start, false,
       "Error preparing header for recording:  " + text(MMSYSERR_NOMEM)},
      {"first buffer at the open", SimOp::add_buffer, MMSYSERR_ERROR, 0, &Rig::start, false,
       "Error adding next input buffer"},
      {"later buffer at the start", SimOp::add_buffer, MMSYSERR_ERROR, 2, &Rig::start, false,
       "Error adding next input buffer"},
      {"start", SimOp::start_in, MMSYSERR_NODRIVER, 0, &Rig::start, false,
       "Error starting wave record:  " + text(MMSYSERR_NODRIVER)},
      {"requeue while recording", SimOp::add_buffer, MMSYSERR_INVALHANDLE, 4, &Rig::record_one, false,
       "Error adding input buffer " + text(MMSYSERR_INVALHANDLE)},
      {"reset input", SimOp::reset_in, MMSYSERR_ERROR, 0,
       [](Rig& r) { return r.start() && r.audio.Recorder().Stop(); }, false, "Error in waveInReset"},
      {"unprepare input", SimOp::unprepare_in, WAVERR_STILLPLAYING, 1,
       [](Rig& r) { return r.start() && r.audio.Recorder().Stop(); }, false,
       "Error in waveInUnprepareHeader " + text(WAVERR_STILLPLAYING)},
      {"close input", SimOp::close_in, MMSYSERR_ERROR, 0,
       [](Rig& r) { return r.start() && r.audio.Recorder().Stop(); }, false, "Error closing input device"},
      {"open output", SimOp::open_out, MMSYSERR_BADDEVICEID, 0, &Rig::play, false,
       "Could not open the output device for playing:  " + text(MMSYSERR_BADDEVICEID)},
      {"prepare output header", SimOp::prepare_out, MMSYSERR_NOMEM, 0, &Rig::play, true,
       " " + text(MMSYSERR_NOMEM)},
      {"write", SimOp::write_out, MMSYSERR_NOMEM, 1, &Rig::play, true, " " + text(MMSYSERR_NOMEM)},
      {"unprepare output", SimOp::unprepare_out, MMSYSERR_ERROR, 0, &Rig::play_out, false,
       "Error unpreparing header for playing:  " + text(MMSYSERR_ERROR)},
      {"close output", SimOp::close_out, MMSYSERR_ERROR, 0, &Rig::play_out, false,
       "Error closing output device:  " + text(MMSYSERR_ERROR)},
      {"reset output", SimOp::reset_out, MMSYSERR_ERROR, 0, &Rig::stop_player, false, "Error in waveOutReset"},
      {"read volume", SimOp::get_volume, MMSYSERR_NOTSUPPORTED, 0,
       [](Rig& r) { std::uint16_t l, rr; r.audio.Player().GetVolume(l, rr); return l == 0 && rr == 0; }, true,
       " " + text(MMSYSERR_NOTSUPPORTED)},
      {"set volume", SimOp::set_volume, MMSYSERR_NOTSUPPORTED, 0,
       [](Rig& r) { r.audio.Player().SetVolume(1, 2); return false; }, false, " " + text(MMSYSERR_NOTSUPPORTED)},
      {"device capabilities", SimOp::out_caps, MMSYSERR_NODRIVER, 0,
       [](Rig& r) { std::string p, f; return r.audio.Query(p, f); }, false, " " + text(MMSYSERR_NODRIVER)},
      {"mixer volume write", SimOp::mixer_set, MMSYSERR_ERROR, 0,
       [](Rig& r) { return r.audio.Mixer.SetControl(0, 1, 1, 1, false); }, false, "Volume SetControlError in Mixer"},
      {"mixer mute write", SimOp::mixer_set, MMSYSERR_ERROR, 1,
       [](Rig& r) { return r.audio.Mixer.SetControl(0, 1, 1, 1, false); }, false, "Mute SetControlError in Mixer"},
      {"mixer volume read", SimOp::mixer_get, MMSYSERR_ERROR, 0,
       [](Rig& r) { std::uint16_t l, rr; bool m; std::uint8_t t; return r.audio.Mixer.GetControl(0, 1, l, rr, m, t); },
       false, "Volume GetControlError in Mixer"},
      {"mixer mute read", SimOp::mixer_get, MMSYSERR_ERROR, 1,
       [](Rig& r) { std::uint16_t l, rr; bool m; std::uint8_t t; return r.audio.Mixer.GetControl(0, 1, l, rr, m, t); },
       false, "Mute GetControlError in Mixer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.sim.faults().arm(c.op, c.code, c.skip);
    EXPECT_EQ(c.action(rig), c.result);
    EXPECT_EQ(rig.audio.ErrorMessage, c.message);
  }
}

TEST(AudioErrors, FailedOpenOrRequeueLeavesTheRecorderClosedAndRestartable) {
  const struct {
    SimOp op;
    unsigned skip;
  } cases[] = {{SimOp::open_in, 0}, {SimOp::prepare_in, 3}, {SimOp::add_buffer, 0},
               {SimOp::add_buffer, 3}, {SimOp::start_in, 0}, {SimOp::add_buffer, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + static_cast<int>(c.skip));
    Rig rig;
    rig.sim.faults().arm(c.op, MMSYSERR_ERROR, c.skip);
    rig.record_one();
    EXPECT_FALSE(rig.audio.Recorder().device_open());
    EXPECT_FALSE(rig.sim.complete_next_buffer());  // no buffer left with the device
    EXPECT_TRUE(rig.record_one());
  }
}

TEST(AudioErrors, AllocationFailuresNameWhatCouldNotBeAllocated) {
  const struct {
    unsigned skip;
    const char* message;
  } cases[] = {{0, "Not enough memory to allocate WaveFormat"},
               {1, "Not enough memory to allocate WaveHeader"},
               {2, "Not enough memory to allocate Wave Buffer"},
               {3, "Not enough memory to allocate Wave Buffer"},
               {12, "Not enough memory to allocate Wave Buffer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    Rig rig;
    rig.audio.SetSeparateCtrls(true);
    rig.sim.faults().arm(SimOp::alloc, MMSYSERR_NOMEM, c.skip);
    rig.audio.Recorder().SetSampleRate(8000);  // the recorder's buffers are made anew
    EXPECT_EQ(rig.audio.ErrorMessage, c.message);
    // Half-made buffers are not used: the recorder cannot open until a change allocates again.
    EXPECT_FALSE(rig.start());
    EXPECT_FALSE(rig.audio.Recorder().device_open());
    rig.audio.Recorder().SetSampleRate(6000);
    EXPECT_TRUE(rig.record_one());
  }
}

TEST(AudioErrors, CaptureDeviceUnpluggedWhileRecordingStopsItWithAMessage) {
  Rig rig;
  std::size_t delivered = 0;
  rig.audio.OnRecord = [&](TRecorder&, std::uint8_t*, std::uint8_t*, std::uint16_t size) { delivered += size; };
  ASSERT_TRUE(rig.record_one());
  rig.sim.advance_samples(30);
  rig.sim.vanish();  // the buffer being filled comes back with its 30 frames
  rig.main.drain();
  EXPECT_EQ(delivered, 400u + 120u);
  EXPECT_FALSE(rig.audio.Recorder().device_open());
  EXPECT_EQ(rig.audio.ErrorMessage, "Error adding input buffer " + text(MMSYSERR_NODRIVER));
  EXPECT_FALSE(rig.start());
  rig.sim.reappear();
  EXPECT_TRUE(rig.record_one());
}

}  // namespace
}  // namespace audio_test

namespace audio_test {
namespace {

// A capture that cannot go on (an overrun the card does not recover from) returns its buffers;
// the recording must end with the card's reason instead of waiting for buffers that never come.
TEST(AudioErrors, CaptureThatGivesUpEndsTheRecordingWithItsReason) {
  const std::string why = "The sound card stopped recording: Broken pipe";
  for (const std::size_t held : {std::size_t{0}, std::size_t{30}}) {  // frames in the front buffer
    SCOPED_TRACE(held);
    Rig rig;
    ASSERT_TRUE(rig.record_one());
    rig.sim.advance_samples(held);
    rig.sim.give_up_input(why);
    rig.main.drain();
    EXPECT_FALSE(rig.audio.Recorder().device_open());
    EXPECT_EQ(rig.audio.ErrorMessage, why);
  }
}

TEST(AudioErrors, StereoRecordingOnAMonoDeviceIsRefusedBeforeItStarts) {
  Rig rig;
  rig.sim.set_input_channels(1);
  int delivered = 0;
  rig.audio.OnRecord = [&](TRecorder&, std::uint8_t*, std::uint8_t*, std::uint16_t) { ++delivered; };
  EXPECT_FALSE(rig.start());
  EXPECT_FALSE(rig.audio.Recorder().device_open());
  EXPECT_EQ(rig.audio.ErrorMessage, std::string(kMonoDeviceText) + " (" + kSimDeviceName + ")");

  LanguageTable lang;
  lang.set(kTextMonoDevice, "Nur ein Eingangskanal");
  rig.audio.Texts = &lang;
  EXPECT_FALSE(rig.start());
  EXPECT_EQ(rig.audio.ErrorMessage, std::string("Nur ein Eingangskanal (") + kSimDeviceName + ")");

  WAVEINCAPS caps;
  ASSERT_EQ(rig.sim.wave_in_caps(0, caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wChannels, 1);
  rig.audio.Recorder().SetChannels(TChannels::Mono);  // one sensor on a mono card is fine
  EXPECT_TRUE(rig.record_one()) << rig.audio.ErrorMessage;
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace audio_test
