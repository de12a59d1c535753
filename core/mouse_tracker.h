#pragma once
// The editor's record of recent mouse motion, read by every drag.

#include <juce_core/juce_core.h>

struct MOUSE_TRACKER
{
    int x = 0, y = 0;
    int prevX = 0, prevY = 0;
    int dx = 0, dy = 0;
    float dxNorm = 0.0f, dyNorm = 0.0f;
    bool horizontal = false, vertical = false;
    int ringIndex = 0;
    int ringX[16] = {};
    int ringY[16] = {};
};
