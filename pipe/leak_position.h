#pragma once
// The pipe laid onto the correlation axis, and the leak position read from it. Correlation
// index j stands for the delay (j - centre_index) / sample_rate; a leak at distance x from A
// in section k arrives at A after t_A and at B after T - t_A (T = travel time of the whole
// pipe), so each section covers twice its travel time of the axis and the pipe window is
// centred on zero delay. Also the velocity measurement from a noise source at a known place.
#include <functional>
#include <string>

#include "lang/Usprache.h"
#include "pipe/correlation_axis.h"
#include "pipe/sections.h"
#include "pipe/units.h"

namespace tessaran {

// Quality (0 … 100) above which a cursor outside the pipe is worth a status message.
inline constexpr float kGoodQuality = 60.0f;
// Accepted range of a measured velocity, bounds included: metric m/s and imperial ft/s.
inline constexpr int kMeasuredVelMinMetric = 200;
inline constexpr int kMeasuredVelMaxMetric = 1400;
inline constexpr int kMeasuredVelMinImperial = 650;
inline constexpr int kMeasuredVelMaxImperial = 6000;
// Delays (ms) shorter than this cannot give a velocity.
inline constexpr double kMinVelocityDelayMs = 3.0;

// First step of pipeseclist_refresh: li and len of every section, pipe_span and, while a pipe
// is applied, pipe_start. A section with no travel time (length or velocity 0, or a velocity
// below 0) spans no indices.
void pipeseclist_layout(PipeModel& pipe, const CorrelationAxis& signal);

// Indices around each pipe end within which a peak counts as "at the end":
// Trunc(tolerance * sum of len / 100). The correlation view computes it while drawing.
void compute_end_margin(PipeModel& pipe, int tolerance);

// Distance from sensor A of correlation index pos, in the length unit; sets position_state
// (0 inside, -1 outside the pipe window, -2 correlation peak within the end margin of an end).
// A pos on the border of two sections belongs to the earlier one.
float get_distance_A(PipeModel& pipe, int pos, int block_len, int peak_index);

// Visibility that calc_distance asks of L_a, L_b and L_delay.
enum class LabelVisibility { show, hide, unchanged };

// What the main page's distance labels become.
struct DistanceLabels {
  std::string L_a;
  std::string L_b;
  LabelVisibility visibility = LabelVisibility::unchanged;
};

// Inputs of the distance texts besides the pipe.
struct DistanceEnv {
  DistanceSignal signal;  // from SignalData
  DistanceCursor corr;    // from CorrelationState
  float quality;  // of the current correlation, 0 … 100
  int m_unit;
  const Units& units;
  const LanguageTable& lang;
};

// Distances of cursor_index from A and B ("50,0m"; "xxx" outside the pipe).
DistanceLabels calc_distance(PipeModel& pipe, const DistanceEnv& env);
// Label59 of the multi page for the cursor index of its first correlation picture.
std::string calc_distance_multi(PipeModel& pipe, int multi_cursor, const DistanceEnv& env);

// The window of the current page: the multi page's second slot has its own, slots 0 and 1
// show the main one.
IndexWindow set_mode_left_right(int multi_slot, const IndexWindow& main_view,
                                const IndexWindow& multi2_view);
// Index → picture column of a picture w pixels wide; 0 for indices outside 1 … block_len - 1.
int get_abs_pos(int n_pos, int w, int block_len, const IndexWindow& view);
// Picture column → index; 0 for columns outside 1 … w - 1.
int get_rel_pos(int x, int w, const IndexWindow& view);

// What the main window does when a velocity measurement succeeds.
struct VelocityActions {
  std::function<void()> reset_all;        // the measurement reset
  std::function<void()> show_pipe_table;  // RP_material, the pipe table page, its change handler
};

struct VelocityEnv {
  PipeTableForm& form;
  int m_unit;
  const Units& units;
  const LanguageTable& lang;
  PipeDialogs& dialogs;
  VelocityActions actions;
};

// Velocity from the delay at the cursor (ms) with the sensors dist_ab apart and the source at
// dist_a from A (between the sensors) or outside them. On success the pipe becomes one
// hand-velocity section of that velocity and the pipe table page is shown; otherwise the
// pipe stays and measured_velocity is 1. Returns the velocity, or 1.
int calc_velocity(PipeModel& pipe, long long dist_ab, long long dist_a, bool leak_outside,
                  double delay_ms, const VelocityEnv& env);
// The question sequence of the velocity command; delay_ms is the delay at the cursor.
void v_request(PipeModel& pipe, double delay_ms, const VelocityEnv& env);

}  // namespace tessaran
