/*
 * Checks the pressure wave speed computed from a pipe wall, given either by bore and wall
 * thickness or by outer diameter and SDR. Two helpers build the walls with the modulus of a named
 * standard material, and the tests compare the speed with rough values, expect an empty result for
 * unusable walls and check the conversion to whole table units.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipe/velocity_calculator.h"

namespace tessaran {
namespace {

double modulus(const char* name) {
  // The name must match exactly; a miss is recorded as a failure, and the 0.0 returned is a
  // modulus the calculator refuses.
  for (const auto& m : standard_wall_materials())
    if (m.name == name) return m.youngs_modulus_gpa;
  ADD_FAILURE() << "no material " << name;
  return 0.0;
}

PipeWall inner(const char* material, double d, double e) {
  PipeWall w;
  w.youngs_modulus_gpa = modulus(material);
  w.inner_diameter = d;
  w.wall_thickness = e;
  return w;
}

PipeWall outer(const char* material, double od, double sdr) {
  PipeWall w;
  w.youngs_modulus_gpa = modulus(material);
  w.from_outer = true;
  // The wall follows as od / sdr: 110 / 11 gives 10 mm and a bore of 90 mm.
  w.outer_diameter = od;
  w.sdr = sdr;
  return w;
}

// Rough values the factory tables are checked against (m/s); standard walls: ductile iron
// K9 (e = 9 · (0.5 + 0.001 DN) mm), plastics by their SDR.
TEST(VelocityCalculator, MatchesTheCheckValues) {
  struct Case {
    const char* what;
    PipeWall wall;
    double expected;
    double tolerance;
  };
  // DN150 has a wall of 9 · 0.65 = 5.85 mm; the copper tube's 36 is 54 / 1.5.
  const Case cases[] = {
      {"ductile iron DN150", inner("Ductile iron", 150.0, 5.85), 1260.0, 15.0},
      {"ductile iron DN300", inner("Ductile iron", 300.0, 7.2), 1165.0, 20.0},
      {"PVC 110 SDR11", outer("PVC", 110.0, 11.0), 515.0, 10.0},
      {"PVC 160 SDR17", outer("PVC", 160.0, 17.0), 420.0, 10.0},
      {"PE100 SDR11 static", outer("PE100", 110.0, 11.0), 275.0, 10.0},
      {"copper 54x1.5", outer("Copper", 54.0, 36.0), 1165.0, 20.0},
  };
  for (const Case& c : cases) {
    const auto v = korteweg_velocity(c.wall);
    // Stops here on an empty result, which the next line must not dereference.
    ASSERT_TRUE(v) << c.what;
    EXPECT_NEAR(*v, c.expected, c.tolerance) << c.what;
  }
}

TEST(VelocityCalculator, PlasticSpeedDependsOnTheSdrOnly) {
  // Both bores are 9 times their wall, and the formula sees only that ratio.
  EXPECT_DOUBLE_EQ(*korteweg_velocity(outer("PVC", 110.0, 11.0)),
                   *korteweg_velocity(outer("PVC", 315.0, 11.0)));
}

TEST(VelocityCalculator, RefusesZeroNegativeAndImpossibleInputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PipeWall refused[] = {
      inner("Steel", 0.0, 5.0),  inner("Steel", 100.0, 0.0), inner("Steel", -100.0, 5.0),
      inner("Steel", 100.0, -5.0), inner("Steel", nan, 5.0),
      outer("PVC", 0.0, 11.0),   outer("PVC", 110.0, 0.0),   outer("PVC", 110.0, -11.0),
      outer("PVC", 110.0, 2.0),  // a wall of half the diameter leaves no bore
  };
  // NaN compares false with everything, so a plain d <= 0 test would let it through.
  for (const PipeWall& w : refused) EXPECT_FALSE(korteweg_velocity(w));
  PipeWall no_modulus = inner("Steel", 100.0, 5.0);
  no_modulus.youngs_modulus_gpa = 0.0;
  EXPECT_FALSE(korteweg_velocity(no_modulus));
  no_modulus.youngs_modulus_gpa = -1.0;
  EXPECT_FALSE(korteweg_velocity(no_modulus));
}

TEST(VelocityCalculator, TableUnitTruncates) {
  // Rounding would give 1265 here and 3281 below.
  EXPECT_EQ(velocity_in_unit(1264.9, 0), 1264);
  EXPECT_EQ(velocity_in_unit(1000.0, 1), 3280);  // 3280.84 ft/s
}

}  // namespace
}  // namespace tessaran
