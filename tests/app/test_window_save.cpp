// Saving from the whole window: a save while the measurement still records stores the
// recording as the recorder finishes it.
#include <QAbstractButton>
#include <QTimer>
#include <QtTest>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "app/dialogs/Uyesnoform.h"
#include "app/protocol/protocol_page.h"
#include "window_fixture.h"

namespace tessaran {

using testing::WindowFixture;

namespace {

// Takes the whole window through a 2D measurement, saves the correlation without stopping it, and
// reads both recording files back as raw bytes. The dialogs of the protocol page are replaced by
// functions that answer at once, and the yes/no window gets a queued click. The size fields of
// each WAV header are then held against the real length of the file.
std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the value from the highest byte down, so the bytes 24 08 00 00 (hex) give 2084 on a host
// of any byte order. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
// The string must hold at least `at` + 4 bytes.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

class WindowSave : public QObject {
  Q_OBJECT

 private slots:
  void saving_during_a_measurement_stores_the_whole_recording() {
    WindowFixture w;
    w.confirm_start();
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");  // start a 2D measurement
    for (int i = 0; i < 2; ++i) w.cycle();
    QVERIFY(w.state().signal().data_valid);
    const std::filesystem::path target = w.state().folders().data_folder / "running.cor";
    QStringList errors;
    ProtocolDialogs dialogs;
    dialogs.save_file = [&](QWidget*, const QString&, const QString&, const QString&) {
      return QString::fromStdString(target.string());
    };
    dialogs.confirm = [](QWidget*, const QString&) { return true; };
    dialogs.message = [](QWidget*, const QString&) {};
    dialogs.error = [&](QWidget*, const QString& text) { errors << text; };
    auto* page = w.form().findChild<ProtocolPage*>();
    QVERIFY(page);
    page->set_dialogs(dialogs);
    // "Save the recording as well?" yes.
    QTimer::singleShot(0, w.program().yes_no->Button1, &QAbstractButton::click);
    // The click has to be queued before this call: a zero timer fires only when events are
    // processed, and the test regains control only after the save has returned.
    QVERIFY(page->save_correlation());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));

    for (const char* name : {"running.wav", "running_alz.wav"}) {
      const std::string wav = read_bytes(target.parent_path() / name);
      QVERIFY2(wav.size() > 44 + 8000, name);
      // With a 44-byte header, a file of 50044 bytes must say 50000 here and 50036 in the RIFF
      // field, which leaves out its own first 8 bytes.
      QCOMPARE(u32_at(wav, 40), static_cast<std::uint32_t>(wav.size() - 44));  // data size
      QCOMPARE(u32_at(wav, 4), static_cast<std::uint32_t>(wav.size() - 8));    // RIFF size
    }
  }
};

}  // namespace tessaran

QTEST_MAIN(tessaran::WindowSave)
#include "test_window_save.moc"
