#pragma once
// Bridge until the measurement engine's own folder lands on this branch.
#include "dsp/measurement.h"
