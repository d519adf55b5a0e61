// The rule of a frame's changed rectangle, in one place: what each chunk adds
// while a frame is applied, and the rectangle the decoder hands back.
//
// Coordinates are the frame buffer's bottom-up rows and columns, right and top
// exclusive. The rectangle only grows; rectFor brings it inside the picture.
// A default-made one is empty, and rectFor then gives the empty form
// (width, height, 0, 0).
#pragma once

#include <algorithm>
#include <climits>

#include "api/types.h"

class ChangedRect {
public:
    // The rows [yBottom, yTop) of a picture cy rows high, as far as they lie
    // inside it; rows wholly outside it add nothing, so several FLI_LC chunks
    // give the union of their rows inside the picture.
    void addRows(int yBottom, int yTop, int cy) {
        yBottom = std::max(yBottom, 0);
        yTop = std::min(yTop, cy);
        if (yBottom >= yTop) return;
        yBottom_ = std::min(yBottom_, yBottom);
        yTop_ = std::max(yTop_, yTop);
    }
    // The columns [xBegin, xEnd) that a line's packets cover, from where the
    // first one starts to where the last one ends (cut to the picture later).
    void addSpan(int xBegin, int xEnd) {
        xLeft_ = std::min(xLeft_, xBegin);
        xRight_ = std::max(xRight_, xEnd);
    }
    // A colour chunk or a whole picture: the whole frame.
    void markWhole() { fWhole_ = TRUE; }

    RECTL rectFor(int cx, int cy) const {
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        if (fWhole_) return RECTL{0, 0, cx, cy};
        return RECTL{std::clamp(xLeft_, 0, cx), std::clamp(yBottom_, 0, cy), std::clamp(xRight_, 0, cx),
                     std::clamp(yTop_, 0, cy)};
    }

private:
    int xLeft_ = INT_MAX;
    int yBottom_ = INT_MAX;
    int xRight_ = INT_MIN;
    int yTop_ = INT_MIN;
    BOOL fWhole_ = FALSE;
};
