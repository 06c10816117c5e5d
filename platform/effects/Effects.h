#pragma once

// Internal to the transition effects: the families of effects. Each draws a whole frame for
// progress p strictly between 0 and 1; renderTransition handles the two ends.

#include "platform/effects/Frame.h"

namespace platform::effects {

enum class Side { Left, Right, Top, Bottom };
enum class Place { TopLeft, TopRight, BottomLeft, BottomRight, Centre };

// How a strip of a shredded or speckled edge advances along its axis.
enum class Profile {
    None,           // this axis has no edge
    FromStart,      // from the left or top
    FromEnd,        // from the right or bottom
    OutFromMiddle,  // from the centre line outwards
    InToMiddle,     // from both ends in to the centre line
};

// Fades.cpp
void crossDissolve(const Frame& f, double p);
// `from` fades into the background colour until `turn`, then `to` comes up out of it.
void fadeThroughBackground(const Frame& f, double p, double turn);

// Wipes.cpp: `to` uncovered in place behind an edge.
void sideWipe(const Frame& f, double p, Side from, bool soft);
void cornerRectangleWipe(const Frame& f, double p, Place corner);
void centreRectangleWipe(const Frame& f, double p);
void centreCrossWipe(const Frame& f, double p);
void diagonalWipe(const Frame& f, double p, Place corner);
void softDiagonalWipe(const Frame& f, double p, Place corner);
// Bands from both ends in to the centre line (inward) or out from it; rows or columns.
void centreLineWipe(const Frame& f, double p, bool rows, bool inward);
void quartersWipe(const Frame& f, double p);
void curvedWipe(const Frame& f, double p, Side from);
void curvedCornerWipe(const Frame& f, double p, Place corner);
void circularWipe(const Frame& f, double p, bool outward);
void blinds(const Frame& f, double p, bool horizontal);
void unevenBlinds(const Frame& f, double p, bool fromLeft);
void expandingShapes(const Frame& f, double p, int shape);  // 0 rectangles, 2 circles, 3 diamonds

// Shapes.cpp: polygon outlines.
void expandingTriangles(const Frame& f, double p);
void diagonalSweep(const Frame& f, double p, bool clockwise);
void sweep(const Frame& f, double p, bool clockwise);
void starburst(const Frame& f, double p, bool clockwise);
void rotatingRectangle(const Frame& f, double p, bool clockwise);
void rotatingStar(const Frame& f, double p, bool clockwise);

// Moves.cpp: pictures moved and stretched.
void moveOut(const Frame& f, double p, Side towards);           // old moves off, new stays
void moveWithParallax(const Frame& f, double p, Side towards);  // new over old moving at half speed
void slideIn(const Frame& f, double p, Side from);
void push(const Frame& f, double p, Side towards);
void pushAndSqueeze(const Frame& f, double p, Side towards);
void expandFrom(const Frame& f, double p, Side from);
void expandFromCorner(const Frame& f, double p, Place corner);
void expandInFrom(const Frame& f, double p, Side from);  // new stretches, old squeezes
// Halves of the new picture stretch in from both ends to the centre line; the old one stays or
// is squeezed between them.
void expandInToCentreLine(const Frame& f, double p, bool columns, bool squeezeOld);
void expandOutFromCentreLine(const Frame& f, double p, bool columns);
void shrinkTo(const Frame& f, double p, Place place);
void centreZoom(const Frame& f, double p, bool zoomOld);
void quartersExpand(const Frame& f, double p);
void quartersSlide(const Frame& f, double p);
void buildUp(const Frame& f, double p, Side from);
void unroll(const Frame& f, double p, Side from);

// Bars.cpp: bars and crisscross bands with their own timing.
struct BandGroup {
    bool used = false;
    bool fromFar = false;  // from the right or bottom
    double firstStart = 0;
    double lastStart = 0;  // start times spread over [firstStart, lastStart]
    double duration = 1;
    int order = 0;  // 0 random, +1 in band order, -1 in reverse order
};
// Row bands (travelling along x) and column bands (along y); [0] even bands, [1] odd bands.
struct BandPlan {
    BandGroup rows[2];
    BandGroup columns[2];
    int rowCount = 30;
    int columnCount = 40;
    bool squareBands = false;  // rows as thick as columns are wide (columnCount rules)
    int salt = 0;              // picks the random start times
};
void bands(const Frame& f, double p, const BandPlan& plan);

// Scatter.cpp: fixed random patterns.
void randomPoints(const Frame& f, double p);
void randomBoxes(const Frame& f, double p);
void shredded(const Frame& f, double p, Profile alongX, Profile alongY);
void speckledWipe(const Frame& f, double p, Side from);

}  // namespace platform::effects
