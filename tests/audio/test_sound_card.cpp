// The card that records: found by its name in the device list, and the start window's check.
#include "audio/alsa/alsa_platform.h"
#include "audio/platform/audio_backends.h"
#include "audio/sound_card.h"
#include "audio_fixture.h"

namespace audio_test {
namespace {

constexpr const char* kUsb = "USB Audio CODEC (Burr-Brown from TI USB Audio CODEC at usb-0000:00:14.0-2, full speed): USB Audio";
constexpr const char* kOnboard = "HDA Intel PCH (HDA Intel PCH at 0xf7f10000 irq 33): ALC3232 Analog";

AudioBackends two_cards(const std::string& first, const std::string& second) {
  // The devices are never opened here; the names are those of a laptop with a USB card.
  return make_audio_backends(SimConfig{}, SimMode::stepped,
                             std::make_unique<AlsaPlatform>(
                                 std::vector<AlsaDevice>{{"hw:0,0", first, "", 2}, {"hw:1,0", second, "", 2}},
                                 std::vector<AlsaDevice>{}, std::vector<AlsaDevice>{{"hw:0", "x"}, {"hw:1", "y"}}));
}

TEST(SoundCard, IsFoundByItsNameInWhateverOrderTheCardsCame) {
  auto a = two_cards(kOnboard, kUsb);
  auto b = two_cards(kUsb, kOnboard);
  EXPECT_EQ(capture_device_by_name(a.platform(), kUsb), 1);
  EXPECT_EQ(capture_device_by_name(b.platform(), kUsb), 0);
  EXPECT_EQ(capture_device_by_name(a.platform(), capture_device_name(a.platform(), 2)), 2);  // simulated
  // Another USB socket changes only the long name.
  const std::string other_port = "USB Audio CODEC (Burr-Brown from TI USB Audio CODEC at usb-0000:00:14.0-4, full speed): USB Audio";
  auto c = two_cards(kOnboard, other_port);
  EXPECT_EQ(capture_device_by_name(c.platform(), kUsb), 1);
  EXPECT_EQ(capture_device_by_name(c.platform(), "Gone card: PCM"), -1);
  EXPECT_EQ(capture_device_by_name(c.platform(), ""), -1);
}

TEST(SoundCard, CheckShowsOkForTheChosenUsbCardOnly) {
  auto b = two_cards(kOnboard, kUsb);
  const SoundCardCheck usb = check_soundcard(b.platform(), capture_device_by_name(b.platform(), kUsb));
  EXPECT_EQ(usb.result, MMSYSERR_NOERROR);
  EXPECT_TRUE(usb.usb);
  EXPECT_EQ(usb.product, kUsb);
  EXPECT_EQ(usb.label, std::string("3, ") + kUsb);  // two cards' mixers and the simulated one
  EXPECT_FALSE(check_soundcard(b.platform(), 0).usb);
  EXPECT_FALSE(check_soundcard(b.platform(), 2).usb);  // the simulated sensors
  EXPECT_EQ(check_soundcard(b.platform(), 7).result, MMSYSERR_BADDEVICEID);
}

}  // namespace
}  // namespace audio_test
