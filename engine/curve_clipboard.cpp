#include "engine/curve_clipboard.h"

CV_CURVE& curveClipboard()
{
    // Holds only values: nothing in it points into the instance it was copied from, so a paste
    // after that instance closed is safe.
    static CV_CURVE clipboard;
    return clipboard;
}

void copyCurveToClipboard(const CV_CURVE& source)
{
    curveClipboard() = source;
}

void pasteCurveFromClipboard(CV_CURVE& target)
{
    target = curveClipboard();
    target.refresh();
}
