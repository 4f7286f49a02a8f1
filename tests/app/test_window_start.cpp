// Start-up, layout, language, dialogs and the configuration page of the main window.
#include <QAccessible>
#include <QCheckBox>
#include <QProgressBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "app/dialogs/Uinput.h"
#include "app/dialogs/Uyesnoform.h"
#include "app/language.h"
#include "app/radio_group.h"
#include "app/ribbon.h"
#include "window_fixture.h"

using namespace tessaran;
using namespace tessaran::testing;

// Checks the main window and its side windows from the outside: it clicks, types and closes as an
// operator would, then compares widgets, settings and engine state. Each slot builds its own
// fixture, so settings, language and window objects start fresh. A call that blocks in a modal
// dialog is answered by a timer set up before it, because the test gets no control until the
// dialog closes. Where a measurement is needed, the fixture moves the simulated sensors and fires
// the timer by hand.
class WindowStart : public QObject {
  Q_OBJECT

 private slots:
  void windows_are_created_in_order_and_the_first_layout_resets() {
    // The fixture does not run the start window modally, so the constructor returns while that
    // window is still open. The checks down to confirm_start() see the program before the operator
    // has answered.
    WindowFixture w({}, QRect(0, 0, 1280, 1024));
    QCOMPARE(w.program().creation_order, (QStringList{"TForm1", "TYesNoForm", "TF_printer", "TF_input", "Tstartbild"}));
    QCOMPARE(w.form().start_log(), (QStringList{"setup_folders", "load_ini", "load_language", "format_TS_main"}));
    QVERIFY(w.program().start->isVisible());
    // The layout pass from a 1280 px work area, and the reset of its first pass.
    const ViewWindows& v = w.state().views();
    QCOMPARE(v.pic_width, 1170);
    QCOMPARE(v.pic_left, 50);
    QCOMPARE(v.time_pic_width, 560);
    QCOMPARE(v.time_b_left, 660);
    QVERIFY(w.state().signal().no_result);
    QCOMPARE(w.state().corr().filter_re, 3000);
    // Before any measurement the button that stops one is disabled and the one that starts a 2D
    // measurement is enabled.
    QVERIFY(!w.find<QToolButton>("bsSkinButtonLabel6")->isEnabled());
    QVERIFY(!w.find<QToolButton>("bsSkinButtonLabel9")->isEnabled());
    QVERIFY(w.find<QToolButton>("bsSkinButtonLabel3")->isEnabled());
    QVERIFY(!w.form().first_layout());
    QCOMPARE(w.find("Image5")->width(), 1170);

    w.confirm_start();
    QVERIFY(!w.program().start->isVisible());
    QCOMPARE(w.form().start_log().last(), QString("startbild_ok"));
    QVERIFY(w.state().materials().mat_count > 0);  // the material table of the language
  }

  void the_start_window_lists_languages_and_checks_the_mixer() {
    WindowFixture w;
    Tstartbild& s = *w.program().start;
    QCOMPARE(s.ComboBox1->itemText(0), QString("english"));
    // findText() gives -1 for a missing entry and english holds index 0, so only a real second
    // language passes.
    QVERIFY(s.ComboBox1->findText("german") > 0);
    // The simulated sensors work: the OK picture, named as what they are, and the plain word
    // that no sound card is there (they are the only device).
    QVERIFY(s.IM_ok->isVisibleTo(&s));
    // isVisibleTo() asks whether the picture would show if the start window did, so the result
    // rests on the picture's own state and not on the window being on screen.
    QVERIFY(!s.IM_nok->isVisibleTo(&s));
    QVERIFY(s.Label1->text().startsWith("1, Simulated sensors"));
    QVERIFY(s.Label1->text().contains(lang_qstr(w.state().lang(), kTextSimulatedNoCard)));
    QVERIFY(s.IM_ok->accessibleName().endsWith(lang_qstr(w.state().lang(), kTextPassed)));
    QCOMPARE(QString(MixerError(11).what()), QString("Mixer Error 11"));
    QVERIFY_THROWS_EXCEPTION(MixerError, CheckMMResult(2));
  }

  // Escape and the close box leave the start window as OK does: material table, texts, skin.
  void leaving_the_start_window_any_way_runs_the_steps_of_ok() {
    // Two separate routes out of a dialog: the Escape key goes through its key handling, close()
    // through the close event. Both have to end in the same steps as the OK button.
    const std::function<void(Tstartbild&)> ways[] = {
        [](Tstartbild& s) { QTest::keyClick(&s, Qt::Key_Escape); },
        [](Tstartbild& s) { s.close(); },
    };
    for (const auto& leave : ways) {
      WindowFixture w;
      Tstartbild& s = *w.program().start;
      s.ComboBox1->setCurrentIndex(s.ComboBox1->findText("german"));
      // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user.
      // Without this emit the handler of the language list would not run.
      emit s.ComboBox1->activated(s.ComboBox1->currentIndex());
      leave(s);
      QVERIFY(!s.isVisible());
      QCOMPARE(w.form().start_log().last(), QString("startbild_ok"));
      QVERIFY(w.state().materials().mat_count > 0);
      // The German caption shows that the language picked before leaving was applied, although OK
      // was never clicked.
      QCOMPARE(w.find<QToolButton>("bsSkinButtonLabel3")->text(), QString("Korrelation"));
    }
  }

  // Only settings of another version bring the update box, and it says what it does; a first
  // start (no settings file) asks nothing and keeps its settings from now on.
  void the_update_box_comes_only_for_settings_of_an_older_version() {
    struct Case {
      const char* settings;
      bool asked;
    };
    // No file at all, an older version, and the current one. Only the middle case may ask.
    const Case cases[] = {{nullptr, false}, {"[system]\r\nversion=3.20\r\n", true}, {"[system]\r\nversion=3.33\r\n", false}};
    for (const Case& c : cases) {
      QString asked;
      QTimer watcher;
      // The box opens inside the fixture's constructor, so it has to be answered from its own
      // event loop. The timer repeats instead of firing once because the moment is not known and
      // in two of the cases no box comes; `asked` then stays empty.
      QObject::connect(&watcher, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          asked = box->text();
          box->button(QMessageBox::Ok)->click();
        }
      });
      watcher.start(0);
      WindowFixture w({}, QRect(0, 0, 1366, 768), c.settings);
      watcher.stop();
      QCOMPARE(!asked.isEmpty(), c.asked);
      if (c.asked) QCOMPARE(asked, lang_qstr(w.state().lang(), kTextUpdate));
      // Confirming the box leaves 3.20 in the settings, while a first start without a file ends up
      // with 3.33.
      QCOMPARE(w.state().settings().version, c.asked ? std::string("3.20") : std::string("3.33"));
    }
  }

  // The window opens over the work area (maximized), or at the place it was closed; at its
  // minimum size every control of the measurement page lies inside it.
  void the_window_opens_over_the_work_area_or_at_its_last_place() {
    {
      WindowFixture w({}, QRect(0, 0, 1366, 768));
      w.confirm_start();
      w.form().show_placed();
      QVERIFY(w.form().isMaximized());
      const QSize min = w.form().minimum_window_size();
      // The minimum must fit the 1366 x 768 work area, or the window could not be shown whole
      // there.
      QVERIFY2(min.width() <= 1366 && min.height() <= 768 && min.width() >= 800,
               qPrintable(QString("%1x%2").arg(min.width()).arg(min.height())));
      w.form().showNormal();
      w.form().resize(min);
      // Lets pending resize and layout events run first; the positions read below would otherwise
      // be those of the maximized window.
      QApplication::processEvents();
      for (const char* name : {"RadioGroup1", "RadioGroup2", "CB_hydro", "bsSkinButtonLabel1", "CB_method",
                               "CB_interval", "Image1", "Image4", "Image2", "Image6", "Image5", "ALProgressBar1",
                               "ALProgressBar2", "PN_Pipes", "LA", "LB", "bsSkinButtonLabel3", "bsSkinButtonLabel4"}) {
        QWidget* c = w.find(name);
        // The controls sit in different parents, so each position is mapped into the form's
        // coordinates before it is compared with the form's rectangle.
        const QRect r(c->mapTo(&w.form(), QPoint(0, 0)), c->size());
        QVERIFY2(c->isVisibleTo(&w.form()) && w.form().rect().contains(r),
                 qPrintable(QString("%1 at %2,%3 %4x%5 in %6x%7").arg(name).arg(r.x()).arg(r.y()).arg(r.width())
                                .arg(r.height()).arg(w.form().width()).arg(w.form().height())));
      }
      QVERIFY(w.form().close());
      // Closing stores the place as five comma-separated fields, the same form that is set by hand
      // below.
      QCOMPARE(QString::fromStdString(w.state().settings().window).split(',').size(), 5);
    }
    WindowFixture w({}, QRect(0, 0, 1366, 768));
    // The first four numbers come back as x, y, width and height, and the final 0 goes with a
    // window that is not maximized. The right edge lands at 30 + 1340 = 1370, 4 px beyond the work
    // area, and the place is still taken unchanged.
    w.state().settings().window = "30,40,1340,700,0";
    w.form().show_placed();
    QVERIFY(!w.form().isMaximized());
    QCOMPARE(w.form().geometry(), QRect(30, 40, 1340, 700));
  }

  // What a screen reader reads, in the language chosen: every visible control of the
  // measurement and pipe pages has a name, the pictures are graphics that describe their
  // result, the values say what they are, and the pipe page's fields their section.
  void every_control_has_an_accessible_name_in_the_current_language() {
    WindowFixture w;
    Tstartbild& start = *w.program().start;
    start.ComboBox1->setCurrentIndex(start.ComboBox1->findText("german"));
    emit start.ComboBox1->activated(start.ComboBox1->currentIndex());
    w.measure_2d();
    w.form().show();
    // A widget without an accessible interface yields an empty name, so it is reported as unnamed
    // instead of crashing the test.
    const auto name = [](QWidget* widget) {
      QAccessibleInterface* i = QAccessible::queryAccessibleInterface(widget);
      return i != nullptr ? i->text(QAccessible::Name) : QString();
    };
    // Returns object names rather than a count, so a failed comparison prints which controls lack
    // a name. Controls hidden within the form are left out, which is why a page has to be shown
    // before it is checked.
    const auto unnamed = [&](QWidget* root) {
      QStringList out;
      for (QWidget* c : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                             qobject_cast<QLineEdit*>(c) || qobject_cast<QProgressBar*>(c) ||
                             c->inherits("tessaran::PictureWidget") || c->inherits("tessaran::PipePanel") ||
                             c->inherits("tessaran::PipeGrid");
        if (control && c->isVisibleTo(&w.form()) && name(c).isEmpty()) out << c->objectName();
      }
      return out;
    };
    QCOMPARE(unnamed(w.form().pages[0]), QStringList());
    QCOMPARE(unnamed(w.form().bsRibbon1), QStringList());
    QAccessibleInterface* image5 = QAccessible::queryAccessibleInterface(w.find("Image5"));
    QCOMPARE(image5->role(), QAccessible::Graphic);
    QCOMPARE(name(w.find("Image5")), QString("Korrelationsbild"));
    QVERIFY(image5->text(QAccessible::Description).contains("Abstand von A: 41,5m"));
    // The picture's description and this label give the same leak from the two ends: 41,5 + 78,5 =
    // 120 m.
    QCOMPARE(name(w.find("L_b")), QString("Abstand von B: 78,5m"));
    QCOMPARE(name(w.find("ALProgressBar2")), QString("Pegel Sensor B"));

    w.state().engine().reset_all();  // the Pipe page with its own default section
    w.form().show_page(1);
    QCOMPARE(unnamed(w.form().pages[1]), QStringList());
    QCOMPARE(name(w.find("E_l1")), QString("Abschnitt 1: Länge [m]"));
    QCOMPARE(name(w.find("vel_1")), QString("Abschnitt 1: Geschwindigkeit [m/s]"));
    QCOMPARE(name(w.find("PSB_uv1")), QString("Abschnitt 1: Geschwindigkeit auf"));
    // "Manual velocity" follows its state however it was set: the velocity opens for input.
    w.find<QCheckBox>("CB_1")->setChecked(true);
    // setChecked() emits toggled() but not clicked(), so a handler tied to clicks alone would
    // leave the field disabled here.
    QVERIFY(w.find("vel_1")->isEnabled());
    w.find<QCheckBox>("CB_1")->setChecked(false);
    QVERIFY(!w.find("vel_1")->isEnabled());
  }

  void choosing_german_on_the_start_window_relabels_every_window() {
    WindowFixture w;
    Tstartbild& s = *w.program().start;
    s.ComboBox1->setCurrentIndex(s.ComboBox1->findText("german"));
    emit s.ComboBox1->activated(s.ComboBox1->currentIndex());
    w.confirm_start();
    QCOMPARE(w.state().settings().language, std::string("german"));
    QCOMPARE(w.find<QToolButton>("bsSkinButtonLabel3")->text(), QString("Korrelation"));
    // The yes/no and input windows have not been opened yet; their captions must already be German
    // by the time they are.
    QCOMPARE(w.program().yes_no->Button1->text(), QString("Ja"));
    QCOMPARE(w.program().input->Button2->text(), QString("Abbrechen"));
    QCOMPARE(w.form().bsRibbon1->tabs()->tabText(0), QString("Messung"));
  }

  void apply_language_sets_captions_by_tag_and_leaves_tag_0_alone() {
    WindowFixture w;
    LanguageTable& lang = w.state().lang();
    // Each number is the tag of one kind of target: a button text, a group title, a tool tip and a
    // menu item. The new texts are placed in the table first and reach the widgets through
    // apply_language().
    lang.set(412, "Halt");
    lang.set(472, "Anzeige");
    lang.set(300, "Hinweis Korrelation");
    lang.set(417, "Öffnen");
    auto* untagged = new QLabel("design caption", w.find("Panel3"));
    untagged->setProperty("tag", 0);
    auto* edit = w.find<QLineEdit>("bsSkinEdit2");
    // This is the same tag as the stop button's, so a field wrongly treated as a caption would
    // read "Halt" below.
    edit->setProperty("tag", 412);  // edit fields keep their contents whatever their tag
    edit->setText("OrvoTec");
    w.form().apply_language();
    QCOMPARE(w.find<QToolButton>("bsSkinButtonLabel6")->text(), QString("Halt"));
    QCOMPARE(w.find<QGroupBox>("RadioGroup1")->title(), QString("Anzeige"));
    QCOMPARE(w.find("Image5")->toolTip(), QString("Hinweis Korrelation"));
    QCOMPARE(w.form().findChild<QAction*>("bsAppMenu1Items0")->text(), QString("Öffnen"));
    QCOMPARE(untagged->text(), QString("design caption"));
    QCOMPARE(edit->text(), QString("OrvoTec"));
  }

  void message_boxes_carry_the_language_button_texts() {
    WindowFixture w;
    LanguageTable& lang = w.state().lang();
    lang.set(49, "Ja");
    lang.set(50, "Nein");
    lang.set(45, "Gut");
    lang.set(57, "Lieber nicht");
    w.form().apply_language();
    QStringList seen;
    // The shot fires inside the event loop of the message box, so it must be queued before the box
    // is opened. The QVERIFY returns from the inner function only, not from the test. Texts are
    // collected before the click, while the box still exists.
    const auto read_and_answer = [&seen](QMessageBox::StandardButton answer) {
      QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        for (QAbstractButton* b : box->buttons()) seen << b->text();
        box->button(answer)->click();
      });
    };
    read_and_answer(QMessageBox::No);
    QVERIFY(!ask_yes_no_box(&w.form(), w.form().message_texts(), "Save?"));
    read_and_answer(QMessageBox::Cancel);
    show_message_box(&w.form(), w.form().message_texts(), QMessageBox::Information, "x",
                     QMessageBox::Ok | QMessageBox::Cancel);
    // The order of buttons in a message box depends on the platform style, so the texts are sorted
    // before the comparison.
    seen.sort();
    QCOMPARE(seen, (QStringList{"Gut", "Ja", "Lieber nicht", "Nein"}));
  }

  void the_input_key_filter_follows_the_format() {
    struct Case {
      const char* format;
      QChar typed;
      KeyVerdict verdict;
    };
    // Characters 8 and 13 are what Backspace and Return deliver. Backspace has to pass even for
    // integers, and Return confirms whatever the format; both decimal signs count for floats, but
    // neither a minus nor an exponent does.
    const Case cases[] = {
        {"integer", '7', KeyVerdict::accept},    {"integer", 'a', KeyVerdict::discard},
        {"integer", ',', KeyVerdict::discard},   {"integer", QChar(8), KeyVerdict::accept},
        {"integer", QChar(13), KeyVerdict::confirm}, {"float", ',', KeyVerdict::accept},
        {"float", '.', KeyVerdict::accept},      {"float", '-', KeyVerdict::discard},
        {"float", 'e', KeyVerdict::discard},     {"text", 'e', KeyVerdict::accept},
        {"text", QChar(13), KeyVerdict::confirm},
    };
    for (const Case& c : cases) QCOMPARE(filter_key(c.typed, c.format), c.verdict);

    // Typed into the real field: a letter between digits is dropped, Enter confirms like OK.
    WindowFixture w;
    TF_input& f = *w.program().input;
    // This text is the marker for the cancelled call further down, which must leave it alone.
    f.input_text = "kept";
    f.input_format = "integer";
    f.Edit1->clear();
    f.open();
    QTest::keyClicks(f.Edit1, "1a2");
    QCOMPARE(f.Edit1->text(), QString("12"));
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    // Return ends the dialog with 6, not with QDialog's Accepted, which is 1.
    QCOMPARE(f.result(), 6);
    // Cancelling get_input returns false and keeps the previous text.
    QTimer::singleShot(0, [&f] { f.Button2->click(); });
    QVERIFY(!get_input(f, "Length", "5", "float"));
    QCOMPARE(f.input_text, QString("kept"));
    QTimer::singleShot(0, [&f] {
      // The keys are added to the preset "12", so the field must open with the cursor at the end
      // and nothing selected; otherwise ",5" would replace or split the number. Key_Enter is the
      // keypad key, where the earlier step used Key_Return.
      QTest::keyClicks(f.Edit1, ",5");
      QTest::keyClick(f.Edit1, Qt::Key_Enter);
    });
    QVERIFY(get_input(f, "Length", "12", "float"));
    QCOMPARE(f.input_text, QString("12,5"));
    // The prompt names the field for a screen reader.
    QCOMPARE(f.Edit1->accessibleName(), QString("Length"));

    // Shortcuts, Tab and Escape are no input: they reach the field and the dialog.
    for (const char* format : {"float", "integer"}) {
      f.input_format = format;
      f.Edit1->setText("125");
      f.open();
      // Ctrl+A carries the letter key A, which both of these formats discard as plain input. The
      // selection shows that the shortcut got past the filter.
      QTest::keyClick(f.Edit1, Qt::Key_A, Qt::ControlModifier);
      QCOMPARE(f.Edit1->selectedText(), QString("125"));
      QTest::keyClick(f.Edit1, Qt::Key_Escape);
      QVERIFY2(!f.isVisible(), format);
      QCOMPARE(f.result(), static_cast<int>(QDialog::Rejected));
    }
  }

  void the_yes_no_window_answers_6_7_or_2() {
    WindowFixture w;
    TYesNoForm& f = *w.program().yes_no;
    const std::pair<QAbstractButton*, int> answers[] = {{f.Button1, 6}, {f.Button2, 7}};
    for (const auto& [button, result] : answers) {
      QTimer::singleShot(0, button, &QAbstractButton::click);
      QCOMPARE(f.exec(), result);
    }
    // Rejecting this window gives 2, not QDialog's usual 0, so a caller cannot treat every nonzero
    // result as a yes.
    QTimer::singleShot(0, &f, [&f] { f.reject(); });
    QCOMPARE(f.exec(), 2);
  }

  void the_configuration_page_sets_skins_units_and_label() {
    WindowFixture w;
    w.confirm_start();
    auto* skins = w.find<QComboBox>("bsSkinComboBox7");
    QCOMPARE(skins->count(), 3);
    skins->setCurrentIndex(1);
    emit skins->activated(1);
    // Lightness runs from 0 to 255: skin 1 has to give a dark window colour and skin 0 a light
    // one. The palette belongs to the application, not to the form, so the change back also
    // matters to slots that run later.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 100);
    QCOMPARE(w.state().settings().skin_index, 1);
    skins->setCurrentIndex(0);
    emit skins->activated(0);
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 180);

    w.find<RadioGroup>("bsSkinRadioGroup1")->click(1);
    QCOMPARE(w.state().settings().m_unit, 1);
    // Neither Enter nor a change of focus follows the typing, so the setting has to be updated as
    // the text changes. The expected value also shows that the field already held the default
    // label.
    QTest::keyClicks(w.find<QLineEdit>("bsSkinEdit2"), " Nord");
    QCOMPARE(w.state().settings().label, std::string("OrvoTec Nord"));
  }

  // Off by default; switched on, the next measurement keeps the recorder running.
  void the_configuration_page_switches_the_continuous_recording() {
    WindowFixture w;
    w.confirm_start();
    auto* box = w.find<QCheckBox>("CB_continuous");
    QCOMPARE(box->text(), QString("Continuous recording"));
    QVERIFY(!box->isChecked());
    QVERIFY(!w.form().engine().continuous_recording());
    // One click has to reach both the stored setting and the running engine, and it comes before
    // the start because the mode is meant for the next measurement.
    box->click();
    QVERIFY(w.state().settings().continuous_recording);
    QVERIFY(w.form().engine().continuous_recording());

    w.click("bsSkinButtonLabel3");
    w.cycle();
    w.cycle();
    QVERIFY(w.form().engine().continuous_run());
    // Each cycle feeds 3 x 8192 = 24576 frames and fires the timer once, so two cycles make two
    // blocks.
    QCOMPARE(w.state().signal().block_count, 2);
    QVERIFY(w.state().engine().state().stream_a->freed() > 0);  // the same stream throughout
    w.find<QToolButton>("bsSkinButtonLabel6")->click();
    // Even in continuous mode the stop button has to close the recording device.
    QVERIFY(!w.form().engine().Audio1().Recorder().device_open());
  }
};

// The slots run in the order of their declaration within one QApplication, so application-wide
// state such as the palette passes from one slot to the next.
QTEST_MAIN(WindowStart)
#include "test_window_start.moc"
