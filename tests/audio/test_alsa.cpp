// The ALSA backend on ALSA's "null" device (skipped where ALSA itself cannot be used), and the
// device list that puts the sound card before the simulated sensors.
#include <alsa/asoundlib.h>

#include <sstream>

#include "audio/platform/audio_backends.h"
#include "audio_fixture.h"

namespace audio_test {
namespace {

std::unique_ptr<AlsaPlatform> null_card() {
  return std::make_unique<AlsaPlatform>(std::vector<AlsaDevice>{{"null", "ALSA null"}},
                                        std::vector<AlsaDevice>{{"null", "ALSA null"}}, std::vector<AlsaDevice>{});
}

// Whether ALSA (the library and its configuration) can open its "null" device at all.
std::string alsa_unusable() {
  snd_pcm_t* pcm = nullptr;
  const int err = snd_pcm_open(&pcm, "null", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err < 0) return std::string("ALSA cannot open its \"null\" device here: ") + snd_strerror(err);
  snd_pcm_close(pcm);
  return {};
}

TEST(DeviceList, SimulatedSensorsComeAfterTheCardAndAreTheDefaultOnlyWithoutACaptureDevice) {
  {
    auto b = make_audio_backends(SimConfig{}, SimMode::stepped,
                                 std::make_unique<AlsaPlatform>(std::vector<AlsaDevice>{}, std::vector<AlsaDevice>{},
                                                                std::vector<AlsaDevice>{}));
    EXPECT_TRUE(b.simulated_by_default());
    EXPECT_EQ(b.platform().wave_in_count(), 1u);
    EXPECT_EQ(b.router->input(-1).first, b.sim.get());
    EXPECT_EQ(b.router->output(-1).first, b.sim.get());
    WAVEINCAPS caps;
    ASSERT_EQ(b.platform().wave_in_caps(0, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "Simulated sensors");
    EXPECT_EQ(b.platform().mixer_count(), 1u);
  }
  auto b = make_audio_backends(SimConfig{}, SimMode::stepped, null_card());
  EXPECT_FALSE(b.simulated_by_default());
  EXPECT_EQ(b.simulated_device(), 1);
  EXPECT_EQ(b.router->input(-1).first, b.alsa.get());
  EXPECT_EQ(b.router->input(0), std::make_pair(static_cast<AudioPlatform*>(b.alsa.get()), 0));
  EXPECT_EQ(b.router->input(1), std::make_pair(static_cast<AudioPlatform*>(b.sim.get()), 0));
  EXPECT_EQ(b.router->input(2).first, nullptr);
  WAVEINCAPS caps;
  ASSERT_EQ(b.platform().wave_in_caps(0, caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.szPname, "ALSA null");
  ASSERT_EQ(b.platform().wave_in_caps(1, caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.szPname, "Simulated sensors");
  EXPECT_EQ(b.platform().wave_in_caps(2, caps), MMSYSERR_BADDEVICEID);

  // The simulated pair records through the list as device 1.
  ManualQueue main;
  TAudio audio(b.platform(), main);
  int buffers = 0;
  audio.OnRecord = [&](TRecorder&, std::uint8_t*, std::uint8_t*, std::uint16_t) { ++buffers; };
  audio.SetAudioDeviceID(1);
  ASSERT_TRUE(audio.Recorder().Start()) << audio.ErrorMessage;
  ASSERT_TRUE(b.sim->complete_next_buffer());
  main.drain();
  EXPECT_EQ(buffers, 1);
  EXPECT_TRUE(audio.Recorder().Stop());
}

TEST(AlsaNullDevice, RecordsPlaysAndAnswersTheQuery) {
  if (const std::string why = alsa_unusable(); !why.empty()) GTEST_SKIP() << why;
  const TestFolder folder;  // for PLAY.TMP
  auto b = make_audio_backends(SimConfig{}, SimMode::stepped, null_card());
  ManualQueue main;
  TAudio audio(b.platform(), main);
  audio.SetAudioDeviceID(0);
  std::atomic<std::size_t> buffers{0}, silent{0};  // counted on the service thread
  audio.OnRecord = [&](TRecorder&, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t size) {
    ++buffers;
    bool zero = RP != nullptr && size == 16384;
    for (std::size_t i = 0; zero && i < size; ++i) zero = LP[i] == 0 && RP[i] == 0;
    silent += zero ? 1 : 0;
  };
  TRecorder& r = audio.Recorder();
  r.SetBitsPerSample(TBPS::_16);
  r.SetChannels(TChannels::Stereo);
  r.SetSampleRate(6000);
  r.SetSplitChannels(true);
  ASSERT_TRUE(r.Start()) << audio.ErrorMessage;
  for (int i = 0; i < 200 && buffers < 8; ++i) main.process_messages(std::chrono::milliseconds(50));
  EXPECT_TRUE(r.Stop()) << audio.ErrorMessage;
  EXPECT_GE(buffers.load(), 8u);  // the ring went round twice: requests crossed from the service thread
  EXPECT_EQ(silent.load(), buffers.load());

  int played = 0;
  audio.OnPlayed = [&](TPlayer&) { ++played; };
  audio.Player().PlayFolder = folder.path();
  std::istringstream left(std::string(48000, '\x10')), right(std::string(48000, '\x20'));
  audio.Player().SetVolume(0x8000, 0x8000);  // exercises the software volume
  audio.Player().Play(&left, &right, 1);
  for (int i = 0; i < 400 && played == 0; ++i) main.process_messages(std::chrono::milliseconds(50));
  EXPECT_EQ(played, 1);
  EXPECT_FALSE(audio.Player().device_open());

  std::string product, formats;
  ASSERT_TRUE(audio.Query(product, formats)) << audio.ErrorMessage;
  EXPECT_EQ(product, "ALSA null");
  EXPECT_EQ(formats.rfind("Full-duplex support, 11.025/22.05/44.1 kHz", 0), 0u) << formats;
  main.drain();
  EXPECT_FALSE(audio.Player().device_open());
}

TEST(AlsaNullDevice, StopWhilePlayingTakesTheBuffersBack) {
  if (const std::string why = alsa_unusable(); !why.empty()) GTEST_SKIP() << why;
  const TestFolder folder;  // for PLAY.TMP
  auto alsa = null_card();
  ManualQueue main;
  TAudio audio(*alsa, main);
  audio.SetAudioDeviceID(0);
  int played = 0;
  audio.OnPlayed = [&](TPlayer&) { ++played; };
  audio.Player().PlayFolder = folder.path();
  std::istringstream data(std::string(2000000, '\x40'));
  audio.Player().Play(&data, nullptr, 0);
  ASSERT_TRUE(audio.Player().device_open()) << audio.ErrorMessage;
  main.process_messages(std::chrono::milliseconds(10));
  audio.Player().Stop();
  EXPECT_FALSE(audio.Player().device_open());
  EXPECT_EQ(played, 1);
}

TEST(AlsaDevices, UnknownDeviceNumbersAndFormatsAreRefused) {
  AlsaPlatform alsa(std::vector<AlsaDevice>{}, std::vector<AlsaDevice>{{"null", "ALSA null"}}, std::vector<AlsaDevice>{});
  std::unique_ptr<WaveInDevice> in;
  WAVEFORMATEX f;
  EXPECT_EQ(alsa.open_wave_in(0, f, [](unsigned, WAVEHDR*) {}, in), MMSYSERR_BADDEVICEID);
  std::unique_ptr<WaveOutDevice> out;
  f.wBitsPerSample = 12;
  EXPECT_EQ(alsa.open_wave_out(0, f, [](unsigned, WAVEHDR*) {}, out), WAVERR_BADFORMAT);
  EXPECT_EQ(alsa.mixer_count(), 0u);
  std::uint32_t v = 0;
  EXPECT_EQ(alsa.wave_out_get_volume(5, v), MMSYSERR_BADDEVICEID);
}

}  // namespace
}  // namespace audio_test
