#pragma once
// The editor's record of recent mouse motion, read by every drag. Plain numbers: the editor
// feeds it positions in its own coordinates.

#include <juce_core/juce_core.h>
#include <cstdlib>

struct MOUSE_TRACKER
{
    static constexpr int ringLength = 16;

    // One motion step to `position` inside an editor of width x height. Returns the new value
    // of `vertical`: whether vertical motion dominated the last 16 steps (a tie counts as
    // horizontal). [message]
    bool track(float positionX, float positionY, int width, int height)
    {
        ringIndex = (ringIndex + 1) % ringLength;
        x = (int)positionX;
        dx = x - prevX;
        prevX = x;
        y = (int)positionY;
        dy = y - prevY;
        prevY = y;
        // A zero size (an editor not laid out yet) must not turn the steps into NaN.
        dxNorm = width > 0 ? (float)dx / (float)width : 0.0f;
        dyNorm = height > 0 ? (float)dy / (float)height : 0.0f;
        ringX[ringIndex] = std::abs(dx);
        ringY[ringIndex] = std::abs(dy);
        int sumX = 0, sumY = 0;
        for (int i = 0; i < ringLength; ++i)
        {
            sumX += ringX[i];
            sumY += ringY[i];
        }
        horizontal = sumX >= sumY;
        vertical = sumX < sumY;
        return vertical;
    }

    // A press starts a new gesture at the pressed point: no step, empty rings. The ring index
    // and the direction flags keep their values. [message]
    void pressAt(float positionX, float positionY)
    {
        x = prevX = (int)positionX;
        y = prevY = (int)positionY;
        dx = dy = 0;
        dxNorm = dyNorm = 0.0f;
        for (int i = 0; i < ringLength; ++i)
            ringX[i] = ringY[i] = 0;
    }

    int x = 0, y = 0;
    int prevX = 0, prevY = 0;
    int dx = 0, dy = 0;
    float dxNorm = 0.0f, dyNorm = 0.0f;
    bool horizontal = false, vertical = false;
    int ringIndex = 0;
    int ringX[ringLength] = {};
    int ringY[ringLength] = {};
};
