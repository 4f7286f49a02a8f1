#include "audio/alsa/pcm_setup.h"

#include <algorithm>

namespace tessaran {

namespace {

constexpr unsigned kBufferTimeUs = 200000;  // ALSA ring: 200 ms
constexpr unsigned kPeriodTimeUs = 25000;

snd_pcm_format_t alsa_format(CardSampleFormat f) {
  switch (f) {
    case CardSampleFormat::s16: return SND_PCM_FORMAT_S16_LE;
    case CardSampleFormat::s32: return SND_PCM_FORMAT_S32_LE;
    case CardSampleFormat::s24_3: return SND_PCM_FORMAT_S24_3LE;
    case CardSampleFormat::float32: return SND_PCM_FORMAT_FLOAT_LE;
    case CardSampleFormat::u8: return SND_PCM_FORMAT_U8;
    case CardSampleFormat::s8: return SND_PCM_FORMAT_S8;
  }
  return SND_PCM_FORMAT_S16_LE;
}

// The hardware parameters of the PCM's own rates and formats (no plug conversion).
int native_space(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw) {
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  return err;
}

// The card's choice for `wanted`: channels (the fewest ≥ wanted), rate and sample format.
int choose(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const WAVEFORMATEX& wanted, CardFormat& card) {
  unsigned max_channels = 0, min_channels = 0;
  snd_pcm_hw_params_get_channels_max(hw, &max_channels);
  snd_pcm_hw_params_get_channels_min(hw, &min_channels);
  if (max_channels < wanted.nChannels) return kTooFewChannels;
  card.channels = std::max<unsigned>(min_channels, wanted.nChannels);
  while (card.channels < max_channels && snd_pcm_hw_params_test_channels(pcm, hw, card.channels) < 0) ++card.channels;
  const auto rate = choose_card_rate(wanted.nSamplesPerSec, [&](unsigned r) {
    return snd_pcm_hw_params_test_rate(pcm, hw, r, 0) == 0;
  });
  const auto format = choose_card_format([&](CardSampleFormat f) {
    return snd_pcm_hw_params_test_format(pcm, hw, alsa_format(f)) == 0;
  });
  if (!rate || !format) return kNoNativeFormat;
  card.rate = *rate;
  card.format = *format;
  return 0;
}

int finish(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, bool capture, PcmTiming& timing) {
  unsigned buffer_time = kBufferTimeUs, period_time = kPeriodTimeUs;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_time, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_time, nullptr);
  int err = snd_pcm_hw_params(pcm, hw);
  if (err < 0) return err;
  snd_pcm_hw_params_get_period_size(hw, &timing.period_frames, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &timing.buffer_frames);
  const snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(timing.period_frames, 1);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  // Playback starts once a period is written, so that a short sound plays too.
  if (!capture) snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  if ((err = snd_pcm_sw_params(pcm, sw)) < 0) return err;
  return snd_pcm_prepare(pcm);
}

}  // namespace

int setup_capture_native(snd_pcm_t* pcm, const WAVEFORMATEX& wanted, CardFormat& card, PcmTiming& timing) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = native_space(pcm, hw);
  if (err < 0) return err;
  if ((err = choose(pcm, hw, wanted, card)) < 0) return err;
  if (snd_pcm_hw_params_set_format(pcm, hw, alsa_format(card.format)) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw, card.channels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, hw, card.rate, 0) < 0)
    return kNoNativeFormat;
  return finish(pcm, hw, true, timing);
}

int setup_converted(snd_pcm_t* pcm, bool capture, const WAVEFORMATEX& format, PcmTiming& timing) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0)
    err = snd_pcm_hw_params_set_format(pcm, hw, format.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, format.nChannels);
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, format.nSamplesPerSec, 0);
  if (err < 0) return -EINVAL;  // the format cannot be had on this device
  return finish(pcm, hw, capture, timing);
}

MMRESULT alsa_open_error(int err) {
  switch (-err) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO: return MMSYSERR_BADDEVICEID;
    case ENOMEM: return MMSYSERR_NOMEM;
    case EINVAL:
    case -kTooFewChannels: return WAVERR_BADFORMAT;
    default: return MMSYSERR_ERROR;
  }
}

CaptureProbe probe_capture(const std::string& pcm_name, unsigned wanted_rate) {
  CaptureProbe probe;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return probe;
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  if (native_space(pcm, hw) >= 0) {
    probe.opened = true;
    snd_pcm_hw_params_get_channels_max(hw, &probe.max_channels);
    WAVEFORMATEX mono;
    mono.nChannels = 1;
    mono.nSamplesPerSec = wanted_rate;
    CardFormat card;
    probe.native_rate = choose(pcm, hw, mono, card) == 0;
  }
  snd_pcm_close(pcm);
  return probe;
}

}  // namespace tessaran
