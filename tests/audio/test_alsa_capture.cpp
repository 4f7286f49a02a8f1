// The sound-card capture path through ALSA itself, on stand-in cards that an ALSA configuration
// written by the test defines: a 48 kHz stereo "card" that plays a known signal (a "file"
// plugin over "null"), a one-channel card, and one that offers no usual rate. Skipped where
// ALSA cannot be used at all.
#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/alsa/alsa_platform.h"
#include "audio/alsa/capture_hub.h"
#include "audio/platform/service_thread.h"
#include "audio_fixture.h"

namespace audio_test {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Writes the configuration and the card's signal, points ALSA at them, and back afterwards.
class StandInCards : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto signal = folder_.path() / "card.raw";
    {
      // 3 s at 48 kHz, S16_LE stereo: left a 700 Hz tone, right a 5300 Hz tone, which a rate
      // change without anti-alias filter folds onto 700 Hz at 6 kHz.
      std::ofstream raw(signal, std::ios::binary);
      for (int n = 0; n < 3 * 48000; ++n) {
        const double t = n / 48000.0;
        const std::int16_t s[2] = {static_cast<std::int16_t>(16000 * std::sin(kTwoPi * 700 * t)),
                                   static_cast<std::int16_t>(16000 * std::sin(kTwoPi * 5300 * t))};
        raw.write(reinterpret_cast<const char*>(s), sizeof s);
      }
    }
    const auto conf = folder_.path() / "asound.conf";
    std::ofstream(conf) << "pcm.tessaran_card { type file slave.pcm { type null } file \"/dev/null\" infile \""
                        << signal.string() << "\" format \"raw\" }\n"
                        << "pcm.tessaran_mono { type multi slaves.a { pcm { type null } channels 1 } "
                           "bindings.0 { slave a channel 0 } }\n"
                        << "pcm.tessaran_odd { type plug slave { pcm { type null } rate 7350 } }\n";
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) old_ = old;
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "tessaran_card", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
      GTEST_SKIP() << "ALSA cannot open a PCM of a written configuration here";
    snd_pcm_close(pcm);
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("ALSA_CONFIG_PATH");
    else
      setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
  }

  TestFolder folder_;
  std::string old_;
};

// 16-bit stereo at the measurement rate.
WAVEFORMATEX measurement_format() { return pcm_format(2, 16, 6000); }

double amplitude_at(const std::vector<std::int16_t>& y, double f, double rate, std::size_t from) {
  double s = 0, c = 0;
  for (std::size_t k = from; k < y.size(); ++k) {
    s += y[k] * std::sin(kTwoPi * f * k / rate);
    c += y[k] * std::cos(kTwoPi * f * k / rate);
  }
  return 2 * std::hypot(s, c) / static_cast<double>(y.size() - from);
}

double rms(const std::vector<std::int16_t>& y, std::size_t from) {
  double e = 0;
  for (std::size_t k = from; k < y.size(); ++k) e += double(y[k]) * y[k];
  return std::sqrt(e / static_cast<double>(y.size() - from));
}

TEST_F(StandInCards, A48kStereoCardGivesTheMeasurementRateWithoutAliases) {
  AlsaPlatform alsa({AlsaPlatform::describe_capture("tessaran_card", "Stand-in card")}, {}, {});
  WAVEINCAPS caps;
  ASSERT_EQ(alsa.wave_in_caps(0, caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.szPname, "Stand-in card");  // a native rate: no note of ALSA's conversion
  EXPECT_EQ(caps.wChannels, 2);

  ManualQueue main;
  TAudio audio(alsa, main);
  audio.SetAudioDeviceID(0);
  std::mutex m;
  std::vector<std::int16_t> a, b;
  audio.OnRecord = [&](TRecorder&, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t size) {
    std::lock_guard lock(m);
    const auto* l = reinterpret_cast<const std::int16_t*>(LP);
    const auto* r = reinterpret_cast<const std::int16_t*>(RP);
    a.insert(a.end(), l, l + size / 2);
    b.insert(b.end(), r, r + size / 2);
  };
  TRecorder& r = audio.Recorder();
  r.SetBitsPerSample(TBPS::_16);
  r.SetChannels(TChannels::Stereo);
  r.SetSampleRate(6000);
  r.SetSplitChannels(true);
  r.SetNoSamples(2000);
  r.SetTriggered(true);
  ASSERT_TRUE(r.Start()) << audio.ErrorMessage;
  for (int i = 0; i < 400; ++i) {
    main.process_messages(std::chrono::milliseconds(10));
    std::lock_guard lock(m);
    if (a.size() >= 12000) break;
  }
  EXPECT_TRUE(r.Stop()) << audio.ErrorMessage;
  EXPECT_EQ(r.Overruns(), 0u);
  std::lock_guard lock(m);
  ASSERT_GE(a.size(), 12000u);
  a.resize(12000);
  b.resize(12000);
  EXPECT_NEAR(amplitude_at(a, 700, 6000, 1000), 16000, 20);      // flat passband
  EXPECT_LT(20 * std::log10(rms(b, 1000) / (16000 / std::sqrt(2.0)) + 1e-12), -80.0);  // no fold-back
}

TEST_F(StandInCards, AMonoCardIsNeverWidenedToStereo) {
  AlsaPlatform alsa({AlsaPlatform::describe_capture("tessaran_mono", "Mono card")}, {}, {});
  WAVEINCAPS caps;
  ASSERT_EQ(alsa.wave_in_caps(0, caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wChannels, 1);
  std::unique_ptr<WaveInDevice> in;
  EXPECT_EQ(alsa.open_wave_in(0, measurement_format(), [](unsigned, WAVEHDR*) {}, in), WAVERR_BADFORMAT);

  ManualQueue main;
  TAudio audio(alsa, main);
  audio.SetAudioDeviceID(0);
  audio.Recorder().SetChannels(TChannels::Stereo);
  EXPECT_FALSE(audio.Recorder().Start());
  EXPECT_EQ(audio.ErrorMessage, std::string(kMonoDeviceText) + " (Mono card)");
}

TEST_F(StandInCards, ACardWithoutAUsualRateIsConvertedByAlsaAndSaysSo) {
  const AlsaDevice d = AlsaPlatform::describe_capture("tessaran_odd", "Odd card");
  EXPECT_EQ(d.name, std::string("Odd card") + kPlugFallbackNote);
  std::shared_ptr<CaptureHub> hub;
  ASSERT_EQ(CaptureHub::open(d.pcm, d.fallback, measurement_format(), {}, hub), MMSYSERR_NOERROR);
  EXPECT_FALSE(hub->converted());
  std::unique_ptr<CaptureClient> client;
  ASSERT_EQ(CaptureHub::attach(hub, measurement_format(), [](unsigned, WAVEHDR*) {}, client), MMSYSERR_NOERROR);
  // ALSA converts for this one format only: a second recorder at another rate is refused.
  std::unique_ptr<CaptureClient> other;
  EXPECT_EQ(CaptureHub::attach(hub, pcm_format(2, 16, 8000), [](unsigned, WAVEHDR*) {}, other), WAVERR_BADFORMAT);
  EXPECT_EQ(client->close(), MMSYSERR_NOERROR);
  // A hw device names its plughw twin as the fall-back.
  EXPECT_EQ(AlsaPlatform::describe_capture("hw:97,0", "Gone").fallback, "plughw:97,0");
}

// Where the system has no thread left, the open fails with a result instead of throwing
// through Start.
TEST_F(StandInCards, NoServiceThreadFailsTheStartWithAMessage) {
  AlsaPlatform alsa({AlsaPlatform::describe_capture("tessaran_card", "Stand-in card")}, {}, {});
  ManualQueue main;
  TAudio audio(alsa, main);
  audio.SetAudioDeviceID(0);
  fail_next_service_threads(1);
  bool started = true;
  EXPECT_NO_THROW(started = audio.Recorder().Start());
  EXPECT_FALSE(started);
  EXPECT_FALSE(audio.Recorder().device_open());
  EXPECT_EQ(audio.ErrorMessage, "Could not open the input device for recording:  " + mm_error_text(MMSYSERR_NOMEM));
  EXPECT_TRUE(audio.Recorder().Start()) << audio.ErrorMessage;  // the next thread comes
  EXPECT_TRUE(audio.Recorder().Stop());
}

}  // namespace
}  // namespace audio_test
