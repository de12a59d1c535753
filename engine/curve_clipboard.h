#pragma once
// The Copy/Paste clipboard shared by every curve editor in the process.

#include "engine/curve.h"

// The process-wide clipboard curve, built at first use with the curve defaults. [message]
CV_CURVE& curveClipboard();

// Copy: the clipboard takes the curve's content (never its bindings). [message]
void copyCurveToClipboard(const CV_CURVE& source);
// Paste: the target takes the clipboard's content, keeps its own kind and bindings, and
// refreshes so its tables follow. [message]
void pasteCurveFromClipboard(CV_CURVE& target);
