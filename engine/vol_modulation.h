#pragma once
// The Vol modulation destination as a gain on the output.

// Each sample's routed sum in `gains`, clamped to 0..1, goes through a one-pole smoother (smooth:
// its coefficient, 0 for none) into the gain that multiplies `left` and, unless it is null,
// `right`. On return `gains` holds the applied gains, for the Vol history; `gain` carries the
// smoother from block to block. [audio]
void applyVolModulation(float* gains, float* left, float* right, int n, float smooth, float& gain);
