#include "pipe/velocity_calculator.h"

#include <cmath>

#include "pipe/units.h"

namespace tessaran {

namespace {

bool positive(double x) { return std::isfinite(x) && x > 0.0; }

// Diameter at the middle of the wall, and the wall thickness.
std::optional<std::pair<double, double>> mean_diameter_and_wall(const PipeWall& w) {
  if (w.from_outer) {
    if (!positive(w.outer_diameter) || !positive(w.sdr) || w.sdr <= 2.0) return std::nullopt;
    const double e = w.outer_diameter / w.sdr;
    return std::pair{w.outer_diameter - e, e};
  }
  if (!positive(w.inner_diameter) || !positive(w.wall_thickness)) return std::nullopt;
  return std::pair{w.inner_diameter + w.wall_thickness, w.wall_thickness};
}

}  // namespace

std::vector<WallMaterial> standard_wall_materials() {
  return {
      {560, "Ductile iron", 156.9},   {561, "Grey cast iron", 117.7}, {562, "Steel", 205.9},
      {563, "Stainless steel", 193.2}, {564, "Copper", 124.5},
      {565, "Asbestos cement", 23.5}, {566, "Concrete", 30.0},        {567, "PVC", 3.04},
      {568, "PE100", 0.785},          {569, "HPPE", 0.696},           {570, "GRP", 8.7},
  };
}

std::optional<double> korteweg_velocity(const PipeWall& wall) {
  if (!positive(wall.youngs_modulus_gpa)) return std::nullopt;
  const auto de = mean_diameter_and_wall(wall);
  if (!de) return std::nullopt;
  const auto [d, e] = *de;
  const double stiffness = kWaterBulkModulus * d / (wall.youngs_modulus_gpa * e);
  const double c = kWaterSoundSpeed / std::sqrt(1.0 + stiffness);
  if (!std::isfinite(c)) return std::nullopt;
  return c;
}

int velocity_in_unit(double metres_per_second, int m_unit) {
  const double v = m_unit == 1 ? meter2feet(metres_per_second) : metres_per_second;
  return static_cast<int>(std::trunc(v));
}

}  // namespace tessaran
