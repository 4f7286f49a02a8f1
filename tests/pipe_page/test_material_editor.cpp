// The material table editor GB_tools: selecting a material, inserting and deleting diameters
// and materials (written to the user table at once), the calculator's take-over, cancelled
// questions, restoring the factory table, closing (the pipe table's lists follow).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <deque>

#include "app/pipe_page/material_editor.h"
#include "app/pipe_page/pipe_table_page.h"
#include "app/pipe_page/velocity_calculator_panel.h"
#include "tests/common/file_helpers.h"
#include "tests/pipe_page/page_fixture.h"

namespace tessaran {

using testing::FakeShell;
using testing::PageWorld;

// Each test starts with a new world, shell and page and with the editor already open. Questions
// are answered from the queue answers, which a test fills before it clicks.
class TestMaterialEditor : public QObject {
  Q_OBJECT

  PageWorld* world = nullptr;
  FakeShell* shell = nullptr;
  PipeTablePage* page = nullptr;
  // Comes from the page, so cleanup does not delete it separately.
  MaterialEditor* editor = nullptr;
  // One entry per question, in the order asked; an empty optional stands for a cancelled question.
  std::deque<std::optional<std::string>> answers;

  QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
  void click(const char* name) { QTest::mouseClick(editor->findChild<QToolButton*>(name), Qt::LeftButton); }

 private slots:
  void init() {
    world = new PageWorld;
    // The process id keeps runs at the same time apart; remove_all clears what an aborted run may
    // have left.
    world->config_folder = std::filesystem::temp_directory_path() / ("material_editor_" + std::to_string(::getpid()));
    std::filesystem::remove_all(world->config_folder);
    std::filesystem::create_directories(world->config_folder);
    // The factory table: one material.
    testing::write_file(world->config_folder / "english.tab",
                        "[material]\r\nnumber=1\r\n[mat1]\r\nmat_name=Cast iron\r\ndm=1\r\nn1=80\r\nv1=1300\r\n");
    // The world in memory holds Steel, PE and Empty while the file holds Cast iron, so a test can
    // tell which table is in use.
    shell = new FakeShell;
    page = new PipeTablePage(*shell, world->state());
    page->resize(1300, 700);
    // Without a shown page the editor would not count as visible either.
    page->show();
    page->enter_page();
    page->tools_toggle();
    editor = page->GB_tools();
    answers.clear();
    // Replaces the modal question. The queue must hold an answer for every question, since front()
    // on an empty deque is undefined.
    editor->ask_text = [this](const std::string&, const std::string&) {
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  void cleanup() {
    // The page goes first because it refers to the shell and to the world's data.
    delete page;
    delete shell;
    std::filesystem::remove_all(world->config_folder);
    delete world;
  }

  void selecting_a_material_shows_its_diameters() {
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->SG_mat()->rowCount(), 3);
    QCOMPARE(editor->SG_diavel()->rowCount(), 2);  // row 1 selected on opening
    const QRect row2 = editor->SG_mat()->visualItemRect(editor->SG_mat()->item(1, 0));
    QTest::mouseClick(editor->SG_mat()->viewport(), Qt::LeftButton, {}, row2.center());
    // Row 1 of the grid is material 2: selected_mat counts from 1.
    QCOMPARE(world->materials.selected_mat, 2);
    QCOMPARE(cell(editor->SG_diavel(), 0, 0), QString("110"));
    QCOMPARE(cell(editor->SG_diavel(), 1, 1), QString("400"));
  }

  void diameters_go_in_first_and_leave_from_the_top() {
    // The diameter is asked first, then its velocity.
    answers = {std::string("200"), std::string("980")};
    click("bsSkinButton4");
    QCOMPARE(cell(editor->SG_diavel(), 0, 0), QString("200"));
    QCOMPARE(world->materials.mat_table[0].v[0], 980);
    // The folder was new in init, so this file can only come from the insert.
    QVERIFY(std::filesystem::exists(world->config_folder / "english.usr"));
    answers = {std::string("250"), std::nullopt};  // velocity question cancelled
    click("bsSkinButton4");
    // Two diameters at the start plus the 200 make 3; the half-answered 250 added nothing.
    QCOMPARE(world->materials.mat_table[0].dm, 3);
    // Deletes the top row, the 200 just inserted, so 100 moves up again.
    click("bsSkinButton3");
    QCOMPARE(cell(editor->SG_diavel(), 0, 0), QString("100"));
    QCOMPARE(world->materials.mat_table[0].dm, 2);
  }

  void materials_inserted_at_the_selection_and_deleted() {
    answers = {std::nullopt};
    click("bsSkinButton1");
    QCOMPARE(world->materials.mat_count, 3);  // cancelled: nothing inserted
    // Steel is selected, so Copper takes its row and pushes it down; the delete below then removes
    // Copper.
    answers = {std::string("Copper")};
    click("bsSkinButton1");
    QCOMPARE(cell(editor->SG_mat(), 0, 0), QString("Copper"));
    QCOMPARE(cell(editor->SG_mat(), 1, 0), QString("Steel"));
    click("bsSkinButton2");
    QCOMPARE(world->materials.mat_count, 3);
    QCOMPARE(cell(editor->SG_mat(), 0, 0), QString("Steel"));
    // Enter in the grid saves renamed materials; the pipe table's lists follow.
    editor->SG_mat()->item(2, 0)->setText("Empty pipe");
    // setText changes only the grid cell; the name reaches the table with the Enter key, which
    // needs the focus.
    editor->SG_mat()->setFocus();
    QTest::keyClick(editor->SG_mat(), Qt::Key_Return);
    QCOMPARE(world->materials.mat_table[2].mat_name, std::string("Empty pipe"));
    QCOMPARE(page->findChild<QComboBox*>("CB_m4")->itemText(2), QString("Empty pipe"));
  }

  void calculated_velocity_becomes_a_diameter() {
    VelocityCalculatorPanel* calc = editor->calculator();
    auto* wall = calc->findChild<QComboBox*>("CB_wall");
    wall->setCurrentIndex(wall->findText("PVC"));
    // Switches the two fields to outer diameter and SDR, so 11 is a ratio here, not a wall in mm.
    calc->findChild<QRadioButton*>("RB_outer")->setChecked(true);
    calc->findChild<QLineEdit*>("E_calc_diameter")->setText("110");
    calc->findChild<QLineEdit*>("E_calc_wall")->setText("11");
    QCOMPARE(calc->diameter_text(), QString("110 SDR11"));
    // An SDR of 0 gives no velocity, so the button is disabled; 11 must be restored before the
    // click, which a disabled button would ignore.
    calc->findChild<QLineEdit*>("E_calc_wall")->setText("0");
    QVERIFY(!calc->findChild<QPushButton*>("B_velcalc")->isEnabled());
    calc->findChild<QLineEdit*>("E_calc_wall")->setText("11");
    // Only the diameter text is asked for; the velocity 517 comes from the calculation.
    answers = {std::string("110 SDR11")};
    QTest::mouseClick(calc->findChild<QPushButton*>("B_velcalc"), Qt::LeftButton);
    QCOMPARE(cell(editor->SG_diavel(), 0, 0), QString("110 SDR11"));
    QCOMPARE(cell(editor->SG_diavel(), 0, 1), QString("517"));
  }

  void factory_table_and_closing() {
    // The insert writes the user table first; otherwise the check that it is gone would pass
    // without proving anything.
    answers = {std::string("Copper")};
    click("bsSkinButton1");
    click("bsSkinButton5");
    // Only Cast iron from english.tab is left: the inserted Copper and the materials in memory are
    // all replaced.
    QCOMPARE(world->materials.mat_count, 1);
    QCOMPARE(cell(editor->SG_mat(), 0, 0), QString("Cast iron"));
    QVERIFY(!std::filesystem::exists(world->config_folder / "english.usr"));
    QCOMPARE(page->findChild<QComboBox*>("CB_m1")->itemText(0), QString("Cast iron"));
    page->tools_toggle();
    QVERIFY(!editor->isVisible());
    QVERIFY(!world->materials.editor_open);
  }

  void closing_keeps_the_sections_choices() {
    // Closing reads the table from disk. Without this save the folder would hold only Cast iron,
    // and PE would be missing from the refilled lists.
    QVERIFY(save_pipetable_ini(world->materials, world->state().material_files()));
    auto* material = page->findChild<QComboBox*>("CB_m1");
    material->setCurrentIndex(1);
    // The choice reaches the section at once, before the editor closes.
    QCOMPARE(world->pipe.pipe_sections[0].material, std::string("PE"));
    page->tools_toggle();  // closed: the table is read again and the lists refilled
    QCOMPARE(material->currentText(), QString("PE"));
    QCOMPARE(page->findChild<QComboBox*>("CB_d1")->currentText(), QString("110"));
    page->back_from_table();
    QCOMPARE(world->pipe.pipe_sections[0].material, std::string("PE"));
  }
};

}  // namespace tessaran

QTEST_MAIN(tessaran::TestMaterialEditor)
#include "test_material_editor.moc"
