#pragma once
// The pipe between sensor A and sensor B as 1 … 10 sections counted from A, and the pipe table
// page as a plain value: the GUI copies its widgets into a PipeTableForm, calls an operation
// and copies the form back, so every rule of the page runs and is tested without widgets.
// Lengths are in the length unit of the unit system (m or ft), velocities in m/s or ft/s.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "pipe/material_table.h"
#include "pipe/units.h"

namespace tessaran {

inline constexpr int kMaxSections = 10;
// Work areas up to this height (pixels) leave room for 6 section boxes only.
inline constexpr int kSmallWorkArea = 600;
// Material and diameter of a section whose velocity is entered by hand.
inline constexpr const char* kHandText = " ";

struct Tsection {
  float length = 0.0f;
  std::string diameter;   // as listed in the material table; " " for a hand velocity
  std::string material;   // as in the material table; " " for a hand velocity
  std::int32_t vel = 0;
  bool man = false;       // velocity entered by hand
  std::int32_t li = 0;    // first correlation index, relative to the pipe window start
  std::int32_t len = 0;   // correlation indices the section spans
};

// What the screen and the report show of a section, in the unit system m_unit: the length
// ("12,3m", "12.3ft"), the diameter ("DN100mm", " " for a hand velocity), the material and the
// velocity ("1200m/s").
struct SectionTexts {
  std::string length;
  std::string diameter;
  std::string material;
  std::string velocity;
};
SectionTexts section_texts(const Tsection& s, int m_unit);

// The pipe model and its layout on the correlation axis (one instance, owned by the main
// window). Section n of the operator's numbering is pipe_sections[n - 1].
struct PipeModel {
  std::array<Tsection, kMaxSections> pipe_sections{};
  int section_count = 0;       // 0 = no pipe defined (after a reset)
  float total_length = 0.0f;   // sum of the lengths in use, recomputed by every read
  bool table_from_file = false;  // the page is filled from the records, not read from

  int pipe_span = 0;      // sum of len: width of the pipe window in indices
  int pipe_start = 0;     // first index of the pipe window
  bool pipe_valid = false;  // a pipe is applied: distances and drawings are shown
  int end_margin = 0;     // indices around each pipe end where a peak is "at the end"
  int position_state = 0;  // 0 inside, -1 outside, -2 peak at a pipe end
  float cursor_dist_a = 0.0f;
  std::string dist_a_text;
  std::string dist_b_text;
  int measured_velocity = 0;  // 1 after a failed velocity measurement
};

// A fixed drop-down list. text is what it shows: the selected item, or a stored text that the
// list does not hold (a section opened from a file whose material is not in the current table
// keeps its texts instead of losing them to an empty selection).
struct ComboValue {
  std::vector<std::string> items;
  int item_index = -1;
  std::string text;
  bool enabled = true;

  void clear();
  void select(int index);  // index outside the items: no selection, empty text
  void set_text(std::string value);
};

// GroupBox<n> with its controls E_l<n>, CB_m<n>, CB_d<n>, vel_<n>, CB_<n> and the velocity
// buttons PSB_uv<n>/PSB_dv<n> (the length buttons are always enabled).
struct SectionControls {
  bool visible = false;
  std::string E_l = "100";
  ComboValue CB_m;
  ComboValue CB_d;
  std::string vel = "100";
  bool vel_enabled = false;
  bool CB_checked = false;
  bool PSB_v_enabled = false;
};

struct PipeTableForm {
  std::array<SectionControls, kMaxSections> groups{};  // index n - 1
  std::string bsSkinStdLabel2;  // section_count
  std::string bsSkinStdLabel3;  // total length with unit, "300,0m"
};

// The modal windows the pipe operations ask and tell; the GUI implements them with its
// dialogs, tests answer them from a script.
struct YesNoQuestion {
  std::string label;
  bool edit_visible = false;
  std::string edit_text;
  std::string button1;  // "yes", modal result 6
  std::string button2;  // "no", modal result 7
};
struct YesNoAnswer {
  int modal_result = 2;  // 6 first button, 7 second, anything else closed otherwise
  std::string edit_text;
};
inline constexpr int kModalYes = 6;
inline constexpr int kModalNo = 7;

class PipeDialogs {
 public:
  virtual ~PipeDialogs() = default;
  // The toolkit's text input box: the typed text, or default_text when cancelled.
  virtual std::string input_box(const std::string& caption, const std::string& prompt,
                                const std::string& default_text) = 0;
  // get_input of the numeric input window (format "integer" or "float"): the confirmed text,
  // or nothing when cancelled.
  virtual std::optional<std::string> get_input(const std::string& label,
                                               const std::string& value,
                                               const std::string& format) = 0;
  virtual YesNoAnswer ask_yes_no(const YesNoQuestion& question) = 0;
  // Message box with one OK button.
  virtual void show_message(const std::string& text) = 0;
};

// What the pipe table operations read besides the model and the form.
struct PipeEnv {
  const MaterialTable& materials;
  int m_unit;  // 0 metric, 1 imperial
  const Units& units;
  const LanguageTable& lang;
  PipeDialogs& dialogs;
};

// Longest section and longest pipe that can be entered: 2000 m or 6000 ft.
float length_limit(int m_unit);
// Section count the add button allows on a work area of that height: 10, or 6 up to 600 px.
int max_sections(int work_area_height);

// controls → records (reads lengths, hand velocities, looks up table velocities; text 335 when
// the table has none). Afterwards the label of the total length is set.
void update_pipe_sections(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);
// records → controls, after a file was opened or the order was reversed.
void update_pipe_sections_from_open(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);
// Shows group boxes 1 … section_count, then reads (setup_pipe_table) or fills (…_from_open).
void setup_pipe_table(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);
void setup_pipe_table_from_open(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);
// Fills every material list with the table's materials and every diameter list with the first
// material's diameters, first items selected.
void prepare_table_fields(PipeTableForm& form, const MaterialTable& materials);

// Handlers of the controls of section n (1 … 10); the GUI has copied the widget's new state
// (selection, check state) into the form before the call.
void CB_m1Change(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env);
void CB_d1Change(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);
void CB_1Click(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env);
// Length entry of E_l<n> (text 31 box; texts 60 for a length or total above the limit).
void check_l(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env);
// Velocity entry of vel_<n>: accepted strictly between v_min and v_max.
void check_v(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env);

// Add (bsSkinButtonLabel17) and remove (bsSkinButtonLabel19) a section. False when the count
// is already at its limit; the page is set up again either way.
bool bsSkinButtonLabel17Click(PipeModel& pipe, PipeTableForm& form, int work_area_height,
                              const PipeEnv& env);
bool bsSkinButtonLabel19Click(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);

// Section i takes the complete record of section section_count + 1 - i.
void reverse_sections(PipeModel& pipe);
// The "<->" button: reverse, then fill the page from the records. Laying the pipe out again and
// re-evaluating the correlation stay with the caller.
void Button3Click(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);

// Auto-repeat of the up/down buttons, driven by inc_timer (100 ms).
struct IncState {
  int direction = 1;  // 1 up, 0 down
  float lower = 0.0f;
  float upper = 0.0f;
  float step = 0.0f;
  int section = 0;         // the edit being changed belongs to this section (1 … 10)
  bool length_edit = true;  // E_l<n>, else vel_<n>
  bool timer_enabled = false;
};

void PSB_ul1MouseDown(IncState& inc, int n);
void PSB_dl1MouseDown(IncState& inc, int n);
// Only while vel_<n> is enabled (a hand velocity); bounds v_max / v_min.
void PSB_uv1MouseDown(IncState& inc, const PipeTableForm& form, int n, const Units& units);
void PSB_dv1MouseDown(IncState& inc, const PipeTableForm& form, int n, const Units& units);
// One tick: moves the edit by the current step unless that would reach the bound, then the
// step grows (lengths by 0.5, velocities by 1).
void inc_timerTimer(IncState& inc, PipeTableForm& form, int m_unit);
// Release of any of the four buttons: stop the timer and read the page.
void PSB_dl1MouseUp(IncState& inc, PipeModel& pipe, PipeTableForm& form, const PipeEnv& env);

}  // namespace tessaran
