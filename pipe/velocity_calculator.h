#pragma once
// Leak-noise velocity of a water-filled pipe from its wall, by the thin-walled pipe (Korteweg)
// formula c = c_w / sqrt(1 + K·D / (E·e)): c_w the speed of sound in water, K the bulk modulus
// of water, E the Young's modulus of the wall, e the wall thickness and D the pipe diameter,
// taken at the middle of the wall (inner diameter + e, or outer diameter − e). The mean
// diameter is what the factory tables were checked against; for plastics it makes the speed a
// function of the SDR alone (D/e = SDR − 1).
#include <optional>
#include <string>
#include <vector>

namespace tessaran {

inline constexpr double kWaterSoundSpeed = 1481.0;  // m/s, water at about 20 °C
inline constexpr double kWaterBulkModulus = 2.19;   // GPa

// A wall material of the calculator's list; the operator may change the modulus.
struct WallMaterial {
  int lang_id = 0;  // id of its name in the language file
  std::string name;  // English name, for tools without a language table
  double youngs_modulus_gpa = 0.0;
};

// The short list offered in the calculator: metals, cement-bound and plastic pipes with
// handbook moduli (PE100 static; its dynamic modulus is about 1.5 GPa).
std::vector<WallMaterial> standard_wall_materials();

// How the wall is given. Lengths in any one unit (mm or inch), only their ratio counts.
struct PipeWall {
  double youngs_modulus_gpa = 0.0;
  bool from_outer = false;   // false: inner diameter and wall thickness; true: outer diameter and SDR
  double inner_diameter = 0.0;
  double wall_thickness = 0.0;
  double outer_diameter = 0.0;
  double sdr = 0.0;          // outer diameter / wall thickness, above 2
};

// Wave speed in m/s, or nothing when an input is zero, negative, not finite, or the wall is
// thicker than the pipe allows (SDR of 2 or less: no bore left).
std::optional<double> korteweg_velocity(const PipeWall& wall);

// The velocity as the pipe table holds it: whole m/s (metric) or ft/s (imperial), truncated
// as the program's integer conversions do.
int velocity_in_unit(double metres_per_second, int m_unit);

}  // namespace tessaran
