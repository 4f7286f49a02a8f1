// Not a test: writes the documentation's pictures of the pipe page (three sections, the
// material editor open) at 1366×768 and 1920×1080, with the shipped language, material and
// colour tables. Run under xvfb-run; argument: the output folder.
#include <QApplication>
#include <QDir>
#include <QLabel>

#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_section_list.h"
#include "app/pipe_page/pipe_table_page.h"
#include "tests/pipe_page/page_fixture.h"

using namespace tessaran;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? argv[1] : "docs";
  const std::filesystem::path config = TESSARAN_SOURCE_PROGRAM_FOLDER "/config";
  for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
    testing::PageWorld world;
    world.config_folder = config;
    std::string language = "english";
    world.lang.load_language(config, language);
    load_pipetable_ini(world.materials, world.material_files_for_screenshots());
    load_colortable_ini(world.colours, config);
    testing::FakeShell shell;
    QWidget window;
    window.resize(size.width(), size.height() - 120);  // below the ribbon
    PipeTablePage page(shell, world.state(), &window);
    page.resize(window.size());
    window.show();
    page.set_work_area_height(size.height());
    page.prepare_table_fields();
    PipeModel& pipe = world.pipe;
    pipe.section_count = 3;
    const auto& m = world.materials.mat_table;
    pipe.pipe_sections[0] = {120.0f, m[0].n[2], m[0].mat_name, m[0].v[2], false, 0, 0};
    pipe.pipe_sections[1] = {45.5f, m[3].n[0], m[3].mat_name, m[3].v[0], false, 0, 0};
    pipe.pipe_sections[2] = {80.0f, " ", " ", 1180, true, 0, 0};
    pipe.table_from_file = true;
    page.enter_page();
    page.grab().save(out + QString("/pipe_page_sections_%1.png").arg(size.width()));
    page.tools_toggle();
    app.processEvents();
    page.grab().save(out + QString("/pipe_page_editor_%1.png").arg(size.width()));
    page.tools_toggle();
    // The pipe as the measurement page shows it under the correlation picture.
    QWidget strip;
    strip.resize(size.width() - 110 + 100, 170);
    QLabel total(&strip);
    total.move(50, 2);
    PipeSectionList list(shell, world.state(), page, &strip, &total);
    list.StringGrid1()->move(50, 22);
    list.PN_Pipes()->setGeometry(0, 22 + 5 * PipeGrid::kRowHeight + 8, size.width() - 110 + 100, kPipePanelHeight);
    page.back_from_table();
    strip.show();
    list.pipeseclist_refresh();
    list.show_leak_marker(list.PN_Pipes()->width() / 3, QColor(220, 30, 30));
    app.processEvents();
    strip.grab().save(out + QString("/pipe_strip_%1.png").arg(size.width()));
  }
  return 0;
}
