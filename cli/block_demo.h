#pragma once

// Correlates one made-up block in which B hears A's noise 600 samples later and prints the peak
// index, the delay and the quality; 0 on success.
int run_block_demo();
