// The pipe table page driven through its widgets: section limits, length and velocity entry,
// auto-repeat, material choice, a file's hand velocity, reversal and leaving the page.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app/pipe_page/material_editor.h"
#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_section_list.h"
#include "app/pipe_page/pipe_table_page.h"
#include "tests/pipe_page/page_fixture.h"

namespace tessaran {

using testing::answer_next_dialog;
using testing::FakeShell;
using testing::PageWorld;

// Qt Test runs the private slots below, with init() before and cleanup() after each of them. A
// test works the page through widgets found by object name, then compares what the widgets show
// with world->pipe and with the messages kept by the fake shell.
class TestPipeTablePage : public QObject {
  Q_OBJECT

 private:
  PageWorld* world = nullptr;
  FakeShell* shell = nullptr;
  PipeTablePage* page = nullptr;

  template <typename T>
  T* child(const QString& name) {
    // findChild() searches the whole tree under the page. qFatal() ends the run with the wanted
    // name, so a renamed control is reported here and not as a null pointer in some test.
    T* w = page->findChild<T*>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
  }
  QString text_of(const QString& name) { return child<QLineEdit>(name)->text(); }
  int visible_groups() {
    int n = 0;
    // isHidden() tells whether the box itself was hidden, whatever the state of its parents.
    // Widget names count from 1, while pipe_sections counts from 0.
    for (int i = 1; i <= kMaxSections; ++i) n += child<QGroupBox>(QString("GroupBox%1").arg(i))->isHidden() ? 0 : 1;
    return n;
  }
  // Types a length into the box that a click into E_l<n> opens.
  void enter_length(int n, const char* text) {
    // The answer is queued first, because the click itself asks for it.
    shell->dialogs.box_answers.push_back(std::string(text));
    QTest::mouseClick(child<QLineEdit>(QString("E_l%1").arg(n)), Qt::LeftButton);
  }
  void enter_velocity(int n, const QString& text) {
    // The dialog is modal and keeps mouseClick() from returning, so its answer has to be arranged
    // before the click.
    answer_next_dialog("E_velocity_input", text);
    QTest::mouseClick(child<QLineEdit>(QString("vel_%1").arg(n)), Qt::LeftButton);
  }

 private slots:
  void init() {
    world = new PageWorld;
    shell = new FakeShell;
    page = new PipeTablePage(*shell, world->state());
    page->resize(1200, 700);
    page->show();
    // Loads the model into the widgets. Tests that fill world->pipe by hand call it a second time.
    page->enter_page();
  }
  void cleanup() {
    // The page was built on the shell and on the world's state, so it goes before both.
    delete page;
    delete shell;
    delete world;
  }

  void section_limits_data() {
    QTest::addColumn<int>("work_area");
    QTest::addColumn<int>("most");
    QTest::newRow("tall work area") << 1040 << 10;
    // 601 and 600 are the two sides of the switch: one pixel less lowers the limit from 10
    // sections to 6.
    QTest::newRow("601 px") << 601 << 10;
    QTest::newRow("600 px") << 600 << 6;
  }
  void section_limits() {
    QFETCH(int, work_area);
    QFETCH(int, most);
    page->set_work_area_height(work_area);
    // Twelve clicks are more than either limit allows, so the surplus ones show that the count
    // stays at the limit.
    for (int i = 0; i < 12; ++i) page->bsSkinButtonLabel17Click();
    QCOMPARE(world->pipe.section_count, most);
    QCOMPARE(visible_groups(), most);
    QCOMPARE(page->bsSkinStdLabel2()->text(), QString::number(most));
    // Again more clicks than sections: the count stops at 1, and one group stays visible.
    for (int i = 0; i < 12; ++i) page->bsSkinButtonLabel19Click();
    QCOMPARE(world->pipe.section_count, 1);
    QCOMPARE(visible_groups(), 1);
  }

  void length_limit() {
    enter_length(1, "2000");
    QCOMPARE(text_of("E_l1"), QString("2000"));
    QCOMPARE(world->pipe.pipe_sections[0].length, 2000.0f);
    QVERIFY(shell->dialogs.messages.empty());
    // The decimal sign is a comma. 2000 itself was accepted, 0,1 more is refused, and the box
    // keeps its former text.
    enter_length(1, "2000,1");
    QCOMPARE(text_of("E_l1"), QString("2000"));
    QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"Too long"});
  }

  void total_above_limit_sets_the_section_to_zero() {
    page->set_work_area_height(1040);
    page->bsSkinButtonLabel17Click();
    page->bsSkinButtonLabel17Click();
    // 800 + 800 = 1600 passes without a message; the third 800 would make 2400.
    enter_length(1, "800");
    enter_length(2, "800");
    QVERIFY(shell->dialogs.messages.empty());
    enter_length(3, "800");
    QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"Too long"});
    // A section that breaks the total falls to 0, unlike a single overlong entry, which leaves the
    // old length. The total is then 800 + 800 + 0 = 1600.
    QCOMPARE(text_of("E_l3"), QString("0"));
    QCOMPARE(world->pipe.total_length, 1600.0f);
    QCOMPARE(page->bsSkinStdLabel3()->text(), QString("1600,0m"));
  }

  void velocity_limits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Both bounds are themselves refused: 201 is the smallest velocity accepted and 1399 the
    // largest.
    QTest::newRow("200") << "200" << false;
    QTest::newRow("201") << "201" << true;
    QTest::newRow("1399") << "1399" << true;
    QTest::newRow("1400") << "1400" << false;
  }
  void velocity_limits() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // Ticking the box switches section 1 to a hand velocity: its velocity field opens and its
    // material list locks. It comes first, since a disabled field takes no clicks.
    QTest::mouseClick(child<QCheckBox>("CB_1"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>("vel_1")->isEnabled());
    QVERIFY(!child<QComboBox>("CB_m1")->isEnabled());
    // Kept because a refused entry has to leave this text standing.
    const QString before = text_of("vel_1");
    enter_velocity(1, typed);
    QCOMPARE(text_of("vel_1"), accepted ? typed : before);
    if (accepted) {
      QCOMPARE(world->pipe.pipe_sections[0].vel, typed.toInt());
      QVERIFY(world->pipe.pipe_sections[0].man);
    } else {
      QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"Velocity out of range 200 - 1400"});
    }
  }

  void velocity_taken_over_from_the_calculator() {
    QTest::mouseClick(child<QCheckBox>("CB_1"), Qt::LeftButton);
    // The click further down blocks in the dialog's own event loop. The zero timer is set before
    // it and fires inside that loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      auto* wall = dialog->findChild<QComboBox*>("CB_wall");
      wall->setCurrentIndex(wall->findText("PVC"));
      QTest::mouseClick(dialog->findChild<QRadioButton*>("RB_outer"), Qt::LeftButton);
      dialog->findChild<QLineEdit*>("E_calc_diameter")->setText("110");
      dialog->findChild<QLineEdit*>("E_calc_wall")->setText("11");
      QTest::mouseClick(dialog->findChild<QPushButton*>("B_velcalc"), Qt::LeftButton);
      QCOMPARE(dialog->findChild<QLineEdit*>("E_velocity_input")->text(), QString("517"));
      // Ends the dialog's loop, so the click returns and the calculated 517 moves on to the field
      // and the model.
      dialog->accept();
    });
    QTest::mouseClick(child<QLineEdit>("vel_1"), Qt::LeftButton);
    QCOMPARE(text_of("vel_1"), QString("517"));
    QCOMPARE(world->pipe.pipe_sections[0].vel, 517);
  }

  void holding_length_up_stops_short_of_1000() {
    // 0,5 below the mark: one step of 0,1 still fits and gives 999,6.
    enter_length(1, "999,5");
    auto* up = child<QToolButton>("PSB_ul1");
    QTest::mousePress(up, Qt::LeftButton);
    // The timer runs only while the button is held; the release below stops it.
    QVERIFY(child<QTimer>("inc_timer")->isActive());
    QCOMPARE(text_of("E_l1"), QString("999,5"));  // the first change comes with the first tick
    // Polls while the event loop runs, which lets the timer tick. The generous limit is for slow
    // machines.
    QTRY_COMPARE_WITH_TIMEOUT(text_of("E_l1"), QString("999,6"), 2000);
    QTest::qWait(350);  // three more ticks: each step would reach 1000
    QCOMPARE(text_of("E_l1"), QString("999,6"));
    QTest::mouseRelease(up, Qt::LeftButton);
    QVERIFY(!child<QTimer>("inc_timer")->isActive());
    QCOMPARE(world->pipe.pipe_sections[0].length, 999.6f);
  }

  void choosing_a_material_refills_the_diameters() {
    auto* material = child<QComboBox>("CB_m1");
    QCOMPARE(material->count(), 3);
    // A change of index from code reaches the page like a choice by the operator: the diameters
    // are filled, the first is selected, and its velocity 450 is taken over.
    material->setCurrentIndex(1);
    auto* diameter = child<QComboBox>("CB_d1");
    QCOMPARE(diameter->count(), 2);
    QCOMPARE(diameter->itemText(0), QString("110"));
    QCOMPARE(diameter->currentIndex(), 0);
    QCOMPARE(text_of("vel_1"), QString("450"));
    QCOMPARE(world->pipe.pipe_sections[0].material, std::string("PE"));
    // The velocity belongs to material and diameter together: the second PE diameter gives 400
    // instead of 450.
    diameter->setCurrentIndex(1);
    QCOMPARE(world->pipe.pipe_sections[0].vel, 400);
    material->setCurrentIndex(2);  // no diameters: no velocity known
    QCOMPARE(child<QComboBox>("CB_d1")->count(), 0);
    QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"No velocity"});
    // With no diameter to look up, the last velocity stays in the model and the message tells the
    // operator.
    QCOMPARE(world->pipe.pipe_sections[0].vel, 400);
  }

  void hand_velocity_of_an_opened_file_is_shown_checked() {
    PipeModel& pipe = world->pipe;
    pipe.section_count = 2;
    pipe.pipe_sections[0] = {120.0f, "150", "Steel", 1150, false, 0, 0};
    // A section with a hand velocity has blanks for diameter and material and its flag set. The
    // page has to rebuild the tick and the locked material list from that.
    pipe.pipe_sections[1] = {35.5f, " ", " ", 777, true, 0, 0};
    pipe.table_from_file = true;
    page->enter_page();
    QVERIFY(child<QCheckBox>("CB_2")->isChecked());
    QCOMPARE(text_of("vel_2"), QString("777"));
    QVERIFY(child<QLineEdit>("vel_2")->isEnabled());
    QVERIFY(child<QToolButton>("PSB_uv2")->isEnabled());
    QVERIFY(!child<QComboBox>("CB_m2")->isEnabled());
    QCOMPARE(text_of("E_l2"), QString("35,5"));
    QCOMPARE(child<QComboBox>("CB_d1")->currentText(), QString("150"));
    QVERIFY(!child<QCheckBox>("CB_1")->isChecked());
    // The restored state is a working one: the velocity can be edited through the same dialog as
    // after a click on the check box.
    enter_velocity(2, "650");
    QCOMPARE(pipe.pipe_sections[1].vel, 650);
  }

  void visiting_the_page_leaves_an_opened_result() {
    PipeModel& pipe = world->pipe;
    pipe.section_count = 2;
    // Both values would betray a rewrite: looking up the velocity again would replace 1234, and a
    // length passed through a text with one decimal could not come back as 38.25.
    pipe.pipe_sections[0] = {38.25f, "150", "Steel", 1234, false, 0, 0};  // today's table: 1150
    pipe.pipe_sections[1] = {12.34f, " ", " ", 777, true, 0, 0};
    pipe.table_from_file = true;
    page->enter_page();
    page->back_from_table();
    QCOMPARE(pipe.pipe_sections[0].length, 38.25f);
    QCOMPARE(pipe.pipe_sections[0].vel, 1234);
    QCOMPARE(pipe.pipe_sections[1].length, 12.34f);
    QCOMPARE(pipe.pipe_sections[1].vel, 777);
    // Leaving still marks the pipe as valid, although the sections were not written again.
    QVERIFY(pipe.pipe_valid);
    // A change in the table is the operator's: then the table is applied.
    page->enter_page();
    enter_length(2, "20");
    page->back_from_table();
    QCOMPARE(pipe.pipe_sections[1].length, 20.0f);
  }

  void reversal_of_three_sections() {
    QWidget main_page;
    // Declared after its parent, so it is destroyed first. In the other order the parent would
    // delete an object that lives on the stack.
    QLabel L_total(&main_page);
    PipeSectionList list(*shell, world->state(), *page, &main_page, &L_total);
    main_page.resize(1200, 200);
    list.PN_Pipes()->setGeometry(0, 120, 1200, kPipePanelHeight);
    PipeModel& pipe = world->pipe;
    // With three sections the ends change places and the middle one stays, so both cases are
    // covered.
    pipe.section_count = 3;
    pipe.pipe_sections[0] = {100.0f, "100", "Steel", 1000, false, 0, 0};
    pipe.pipe_sections[1] = {50.0f, "110", "PE", 450, false, 0, 0};
    pipe.pipe_sections[2] = {20.0f, " ", " ", 333, true, 0, 0};
    pipe.table_from_file = true;
    pipe.pipe_valid = true;
    page->enter_page();
    list.pipeseclist_refresh();
    // The main page is never shown, so isVisible() would be false; isVisibleTo() asks whether the
    // button would appear with it.
    QVERIFY(list.Button3()->isVisibleTo(&main_page));
    // Marks a correlation as present, which is what makes the single redraw expected at the end.
    world->signal.no_result = false;
    QTest::mouseClick(list.Button3(), Qt::LeftButton);
    // Length, material and velocity have to travel together: the 20 m section arrives first with
    // its blanks and its 333.
    const float lengths[] = {20.0f, 50.0f, 100.0f};
    const char* materials[] = {" ", "PE", "Steel"};
    const int velocities[] = {333, 450, 1000};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(pipe.pipe_sections[static_cast<std::size_t>(i)].length, lengths[i]);
      QCOMPARE(pipe.pipe_sections[static_cast<std::size_t>(i)].material, std::string(materials[i]));
      QCOMPARE(pipe.pipe_sections[static_cast<std::size_t>(i)].vel, velocities[i]);
    }
    // The hand velocity flag moves with its section, from the third to the first.
    QVERIFY(child<QCheckBox>("CB_1")->isChecked());
    QVERIFY(!child<QCheckBox>("CB_3")->isChecked());
    QCOMPARE(text_of("E_l1"), QString("20,0"));
    QCOMPARE(child<QComboBox>("CB_m2")->currentText(), QString("PE"));
    // The first index is the section from 0, the second the row: row 1 holds the length and row 2
    // the diameter, blank for a hand velocity.
    QCOMPARE(list.StringGrid1()->cell(0, 1), QString("20,0m"));
    QCOMPARE(list.StringGrid1()->cell(0, 2), QString(" "));
    QCOMPARE(list.StringGrid1()->cell(2, 2), QString("DN100mm"));
    QCOMPARE(L_total.text(), QString("Total length: 170,0m"));
    QCOMPARE(shell->redraws, 1);  // the present correlation is evaluated again
  }

  void leaving_the_page_applies_the_pipe_and_zooms_to_it() {
    // 1000 m at 1000 m/s: 1000 ms, which at 1000 samples/s spans 2000 indices.
    world->signal.sample_rate = 1000;
    world->settings.tolerance = 10;
    enter_length(1, "1000");
    // The figures below rest on this starting velocity.
    QCOMPARE(text_of("vel_1"), QString("1000"));
    page->tools_toggle();
    QVERIFY(page->GB_tools()->isVisible());
    page->back_from_table();
    QVERIFY(world->pipe.pipe_valid);
    QCOMPARE(world->pipe.pipe_span, 2000);
    // Half the span lies on each side of 8192: 8192 - 1000 = 7192, and the pipe ends at 9192.
    QCOMPARE(world->pipe.pipe_start, 7192);
    // The view adds the tolerance on both sides, 10 % of 2000 = 200: from 7192 - 200 = 6992 to
    // 9192 + 200 = 9392.
    QCOMPARE(world->main_view.lo, 6992);
    QCOMPARE(world->main_view.hi, 9392);
    QVERIFY(world->pipe_zoom);
    // The tools box was opened above just for this: leaving the page closes it.
    QVERIFY(!page->GB_tools()->isVisible());
    QCOMPARE(shell->strip_refreshes, 1);
  }
};

}  // namespace tessaran

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(tessaran::TestPipeTablePage)
#include "test_pipe_table_page.moc"
