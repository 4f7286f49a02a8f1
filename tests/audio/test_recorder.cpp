// The recorder on the stepped simulation: format and buffers, the ring, split, pause, trigger.
#include "audio_fixture.h"

namespace audio_test {
namespace {

TEST_F(AudioTest, StartsClosedWithTheInitialFormatAndAFixedVersion) {
  for (TAudioSettings* part : {static_cast<TAudioSettings*>(&audio.Recorder()), static_cast<TAudioSettings*>(&audio.Player())}) {
    EXPECT_EQ(part->Channels(), TChannels::Mono);
    EXPECT_EQ(part->BitsPerSample(), TBPS::_8);
    EXPECT_EQ(part->SampleRate(), 11025);
    EXPECT_EQ(part->NoSamples(), 8192);
    EXPECT_FALSE(part->device_open());
    EXPECT_EQ(part->wave_buf_size(), 8192);  // buffers exist from the start: input and output present
  }
  EXPECT_EQ(audio.Recorder().TrigLevel(), 0);
  EXPECT_FALSE(audio.Recorder().Triggered());
  EXPECT_FALSE(audio.Recorder().SplitChannels());
  EXPECT_EQ(audio.AudioDeviceID(), -1);
  EXPECT_EQ(audio.MixerDeviceID(), 0);
  EXPECT_TRUE(audio.Mixer.ready());
  EXPECT_TRUE(audio.ErrorMessage.empty());
  audio.SetVersion("5.0");
  EXPECT_EQ(audio.Version(), "4.1 (32bit)");
}

TEST_F(AudioTest, DeviceNumbersFromTenOnFallBackToTheDefaultDevice) {
  const struct {
    int set, stored;
  } cases[] = {{12, -1}, {10, -1}, {9, 9}, {0, 0}, {-1, -1}};
  for (const auto& c : cases) {
    audio.SetAudioDeviceID(c.set);
    EXPECT_EQ(audio.AudioDeviceID(), c.stored) << c.set;
  }
}

TEST_F(AudioTest, FormatGoesToBothPartsUnlessControlledSeparately) {
  audio.Recorder().SetBitsPerSample(TBPS::_16);
  audio.Player().SetSampleRate(8000);
  for (TAudioSettings* part : {static_cast<TAudioSettings*>(&audio.Recorder()), static_cast<TAudioSettings*>(&audio.Player())}) {
    EXPECT_EQ(part->BitsPerSample(), TBPS::_16);
    EXPECT_EQ(part->SampleRate(), 8000);
    EXPECT_EQ(part->wave_buf_size(), 8192 * 2);
  }
  audio.SetSeparateCtrls(true);
  audio.Recorder().SetChannels(TChannels::Stereo);
  EXPECT_EQ(audio.Recorder().wave_buf_size(), 8192 * 4);
  EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
  EXPECT_EQ(audio.Player().wave_buf_size(), 8192 * 2);
  // NoSamples reaches both parts even then.
  audio.Recorder().SetNoSamples(1000);
  EXPECT_EQ(audio.Player().NoSamples(), 1000);
  EXPECT_EQ(audio.Player().wave_buf_size(), 2000);
}

TEST_F(AudioTest, BufferOfTooManyFramesIsCutBelowTheSixteenBitByteCount) {
  correlator_format();
  audio.Recorder().SetNoSamples(16384);  // 65536 bytes would wrap round to 0
  EXPECT_EQ(audio.Recorder().wave_buf_size(), 65532);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].left.size(), 65532u / 2);
}

TEST_F(AudioTest, OnlyAStereoRecorderSplits) {
  correlator_format();
  EXPECT_TRUE(audio.Recorder().SplitChannels());
  audio.Recorder().SetChannels(TChannels::Mono);
  EXPECT_FALSE(audio.Recorder().SplitChannels());
  audio.Recorder().SetSplitChannels(true);
  EXPECT_FALSE(audio.Recorder().SplitChannels());

  sim.set_scene_factory(scene_of([](std::int64_t t) { return float(t); }, [](std::int64_t) { return 7.0f; }));
  audio.Recorder().SetNoSamples(100);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_FALSE(deliveries[0].has_right);
  ASSERT_EQ(deliveries[0].left.size(), 200u);  // the full byte count of 100 mono frames
  EXPECT_EQ(s16(deliveries[0].left.data(), 99), 99);
}

// A(t) and B(t) differ in every frame, so a swapped, shifted or dropped sample shows.
TEST_F(AudioTest, SplitsStereoIntoLeftAndRightAndKeepsTheRingInOrder) {
  const struct {
    TBPS bps;
    std::size_t sample_bytes;
  } cases[] = {{TBPS::_16, 2}, {TBPS::_8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample_bytes);
    SimPlatform platform;
    ManualQueue queue;
    TAudio a(platform, queue);
    std::vector<std::uint8_t> left, right;
    a.OnRecord = [&](TRecorder&, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t size) {
      ASSERT_NE(RP, nullptr);
      left.insert(left.end(), LP, LP + size);
      right.insert(right.end(), RP, RP + size);
    };
    platform.set_scene_factory(scene_of([](std::int64_t t) { return float((t % 100) * 256); },
                                        [](std::int64_t t) { return float(-(t % 100) * 256 - 256); }));
    a.Recorder().SetChannels(TChannels::Stereo);
    a.Recorder().SetBitsPerSample(c.bps);
    a.Recorder().SetSplitChannels(true);
    a.Recorder().SetNoSamples(64);
    ASSERT_TRUE(a.Recorder().Start());
    for (int i = 0; i < 10; ++i) {  // more buffers than the ring holds: each is queued again
      ASSERT_TRUE(platform.complete_next_buffer());
      queue.drain();
    }
    ASSERT_EQ(left.size(), 640 * c.sample_bytes);
    for (std::size_t t = 0; t < 640; ++t) {
      const int expect_a = int(t % 100) * 256, expect_b = -int(t % 100) * 256 - 256;
      if (c.bps == TBPS::_16) {
        ASSERT_EQ(s16(left.data(), t), expect_a) << t;
        ASSERT_EQ(s16(right.data(), t), expect_b) << t;
      } else {
        ASSERT_EQ(left[t], (expect_a + 32768) >> 8) << t;
        ASSERT_EQ(right[t], (expect_b + 32768) >> 8) << t;
      }
    }
  }
}

TEST_F(AudioTest, StopDrainsTheRingWithoutFurtherDeliveries) {
  correlator_format();
  audio.Recorder().SetNoSamples(256);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  ASSERT_TRUE(sim.complete_next_buffer());  // returned, its requeue request not yet handled
  EXPECT_EQ(deliveries.size(), 2u);
  EXPECT_TRUE(audio.Recorder().Stop());
  main.drain();  // the stale requeue request finds the device closed
  EXPECT_FALSE(sim.complete_next_buffer());
  EXPECT_EQ(deliveries.size(), 2u);
  EXPECT_FALSE(audio.Recorder().device_open());
  EXPECT_FALSE(audio.Recorder().active());
  EXPECT_TRUE(audio.Recorder().Stop());
  EXPECT_EQ(audio.ErrorMessage, "Recorder already closed");
}

TEST_F(AudioTest, RequeueRequestOfAnEarlierRecordingLeavesARestartedOneAlone) {
  correlator_format();
  audio.Recorder().SetNoSamples(256);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(sim.complete_next_buffer());  // its request waits in the main queue
  ASSERT_TRUE(audio.Recorder().Stop());
  ASSERT_TRUE(audio.Recorder().Start());  // the measurement cycle restarts at once
  main.drain();
  EXPECT_TRUE(audio.Recorder().device_open());
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(step());
  EXPECT_EQ(deliveries.size(), 7u);
  EXPECT_TRUE(audio.ErrorMessage.empty()) << audio.ErrorMessage;
}

TEST_F(AudioTest, EmptyBufferIsNeitherDeliveredNorQueuedAgain) {
  correlator_format();
  audio.Recorder().SetNoSamples(256);
  ASSERT_TRUE(audio.Recorder().Start());
  sim.return_next_buffer_empty();
  ASSERT_TRUE(sim.complete_next_buffer());
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(main.pending(), 0u);
  // The three other buffers go on circulating.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(step());
  EXPECT_EQ(deliveries.size(), 6u);
}

TEST_F(AudioTest, PausedRecorderKeepsBuffersCirculatingWithoutDelivering) {
  correlator_format();
  audio.Recorder().Pause();  // closed: no effect
  EXPECT_FALSE(audio.Recorder().paused());
  audio.Recorder().SetNoSamples(256);
  ASSERT_TRUE(audio.Recorder().Start());
  audio.Recorder().Pause();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(step());
  EXPECT_TRUE(deliveries.empty());
  audio.Recorder().Restart();
  ASSERT_TRUE(step());
  EXPECT_EQ(deliveries.size(), 1u);
}

// Quiet until frame 300 (inside the second buffer of 256 frames), loud from there on.
TEST_F(AudioTest, TriggerDropsBuffersBeforeTheLevelAndDeliversTheTriggeringBufferWhole) {
  const struct {
    TBPS bps;
    std::uint16_t level;
    float quiet, loud;
  } cases[] = {{TBPS::_16, 0, -100.0f, 5.0f}, {TBPS::_8, 200, 0.0f, 20000.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    SimPlatform platform;
    ManualQueue queue;
    TAudio a(platform, queue);
    std::vector<std::vector<std::uint8_t>> got;
    a.OnRecord = [&](TRecorder&, std::uint8_t* LP, std::uint8_t*, std::uint16_t size) { got.emplace_back(LP, LP + size); };
    const auto signal = [c](std::int64_t t) { return t < 300 ? c.quiet : c.loud; };
    platform.set_scene_factory(scene_of(signal, signal));
    a.Recorder().SetBitsPerSample(c.bps);
    a.Recorder().SetNoSamples(256);
    a.Recorder().SetTrigLevel(c.level);
    a.Recorder().SetTriggered(false);
    ASSERT_TRUE(a.Recorder().Start());
    ASSERT_TRUE(platform.complete_next_buffer());
    queue.drain();
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(a.Recorder().Triggered());
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(platform.complete_next_buffer());
      queue.drain();
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(a.Recorder().Triggered());
    // The first delivered buffer starts at frame 256, before the trigger point.
    if (c.bps == TBPS::_16) {
      EXPECT_EQ(s16(got[0].data(), 0), -100);
      EXPECT_EQ(s16(got[0].data(), 299 - 256), -100);
      EXPECT_EQ(s16(got[0].data(), 300 - 256), 5);
    } else {
      EXPECT_EQ(got[0][0], 128);
      EXPECT_EQ(got[0][300 - 256], (20000 + 32768 + 128) >> 8);
    }
  }
}

TEST_F(AudioTest, FormatChangedWhileRecordingTakesEffectWhenTheDeviceHasClosed) {
  correlator_format();
  audio.Recorder().SetNoSamples(256);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  audio.Recorder().SetSampleRate(8000);
  audio.Recorder().SetNoSamples(512);
  EXPECT_EQ(audio.Recorder().SampleRate(), 8000);
  // The device keeps the buffers it was given.
  EXPECT_EQ(audio.Recorder().wave_format()->nSamplesPerSec, 6000u);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(step());
  ASSERT_EQ(deliveries.size(), 6u);
  EXPECT_EQ(deliveries.back().left.size(), 512u);
  ASSERT_TRUE(audio.Recorder().Stop());
  EXPECT_EQ(audio.Recorder().wave_format()->nSamplesPerSec, 8000u);
  EXPECT_EQ(audio.Recorder().wave_buf_size(), 512u * 4);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  EXPECT_EQ(deliveries.back().left.size(), 1024u);
}

}  // namespace
}  // namespace audio_test
