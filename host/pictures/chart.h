// Pictures prismend makes itself: the test chart.
#pragma once

#include "host/pictures/picture.h"

namespace prismend {

// A grid of straight lines on an even grey, with a colour ramp above the centre and a
// grey ramp below it. Straight lines show the lens correction bend; the even grey
// shows the vignetting gain. Grey formats carry the colour ramp as its luma.
Picture makeChart(PixelFormat format, int32_t width, int32_t height);

} // namespace prismend
