/*
 * Starts the program: create_program builds the windows in a fixed order, and run_program wraps it
 * with the command line, the application object and the message loop. The audio platform comes
 * first, either from the caller or from backends that the Program itself owns, because the main
 * window is set up with it. The other windows are children of the main window, so Program holds
 * them as plain pointers and deletes only the main window. The start window comes last, as it
 * works on the state and settings of the main window.
 */
#include "app/program.h"

#include <QApplication>
#include <cstdio>
#include <string_view>

#include "app/Ustartbild.h"
#include "app/dialogs/Uinput.h"
#include "base/Utools.h"
#include "app/dialogs/Uyesnoform.h"
#include "app/pages.h"
#include "audio/platform/audio_backends.h"
#include "audio/sim/sim_config.h"
#include "state/program_state.h"

namespace tessaran {

Program::Program() = default;

Program::~Program() {
  // The dialogs are children of the main window and go with it; the window before the audio.
  form.reset();
  // Empty when the caller supplied the platform, which then stays the caller's to release.
  backends.reset();
}

namespace {

// The simulated sensors hear what config/simulation.ini of the program folder describes.
std::unique_ptr<AudioBackends> real_backends(const std::filesystem::path& program_folder) {
  const std::filesystem::path ini = program_folder / "config" / "simulation.ini";
  // A missing ini file is no error: the simulation then runs with the default values of SimConfig.
  const SimConfig config = std::filesystem::exists(ini) ? load_sim_config(ini) : SimConfig{};
  return std::make_unique<AudioBackends>(make_audio_backends(config, SimMode::real_time));
}

void open_start_window(Program& p, bool modal) {
  TForm1& form = *p.form;
  ProgramState& s = form.state();
  p.start = new Tstartbild(s.engine().Audio1().platform(), s.lang(), s.settings(), s.folders().config_folder, &form);
  p.creation_order << "Tstartbild";
  form.add_window(p.start);
  QObject::connect(p.start, &Tstartbild::confirmed, &form, &TForm1::startbild_confirmed);
  try {
    // Checked before the window is shown. Only a MixerError is handled here; other exceptions
    // leave create_program.
    p.start->check_soundcard();
  } catch (const MixerError& e) {
    // The start window is not shown; the main window keeps the state of its own creation.
    show_notice(&form, form.message_texts(), QString::fromStdString(e.what()));
    return;
  }
  if (modal) {
    p.start->exec();
  } else {
    // open() returns at once, so the answer arrives later through the confirmed signal.
    p.start->open();
  }
}

}  // namespace

std::unique_ptr<Program> create_program(const ProgramOptions& options) {
  auto p = std::make_unique<Program>();
  const std::filesystem::path program_folder =
      options.program_folder.empty() ? tessaran::program_folder() : options.program_folder;
  AudioPlatform* platform = options.platform;
  bool simulated = options.simulated;
  // options.simulated counts only together with a supplied platform; otherwise the backends decide
  // which input is the default.
  if (platform == nullptr) {
    p->backends = real_backends(program_folder);
    platform = &p->backends->platform();
    simulated = p->backends->simulated_by_default();
  }
  WindowSetup setup{.platform = *platform,
                    .simulated = simulated,
                    .program_folder = program_folder,
                    .docs_dir = options.docs_dir,
                    .main_thread = options.main_thread,
                    .now = options.now,
                    .timer_interval = std::chrono::milliseconds{2000},
                    .work_area = options.work_area};
  p->form = std::make_unique<TForm1>(setup);
  p->creation_order << "TForm1";
  p->yes_no = new TYesNoForm(p->form.get());
  p->creation_order << "TYesNoForm";
  p->printer = create_report_window(*p->form);
  // The report window may be null. It is then missing from creation_order, and the loop below
  // skips it.
  if (p->printer != nullptr) p->creation_order << "TF_printer";
  p->input = new TF_input(p->form.get());
  p->creation_order << "TF_input";
  p->form->set_dialogs(p->yes_no, p->input);
  for (QWidget* w : std::initializer_list<QWidget*>{p->yes_no, p->printer, p->input})
    if (w != nullptr) p->form->add_window(w);
  open_start_window(*p, options.modal_start);
  return p;
}

int run_program(int argc, char** argv) {
  // The two options a Linux user expects of any program; the window itself takes none.
  for (int i = 1; i < argc; ++i) {
    // Answered before QApplication exists, so both options also work without a display.
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("TessaranK610 %s\nprogram folder: %s\n", TESSARAN_VERSION,
                  tessaran::program_folder().c_str());
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf("Usage: TessaranK610 [--version | --help]\n"
                  "Leak-noise correlator for buried water pipes: starts the window.\n");
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("K610");
  std::unique_ptr<Program> program = create_program(ProgramOptions{});
  program->form->show_placed();
  const int rc = QApplication::exec();
  // The windows must be destroyed while the application object still exists.
  program.reset();
  return rc;
}

}  // namespace tessaran
