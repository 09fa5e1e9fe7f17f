// The side-by-side sheet of pictures, each with its caption underneath.
#pragma once

#include "host/pictures/picture.h"

#include <string>
#include <vector>

namespace prismend {

// The pictures `columns` to a row on a dark ground, as RGB24, the i-th caption under
// the i-th picture (cut to the picture's cell when longer); missing captions are empty.
Picture makeSheet(const std::vector<Picture>& pictures, const std::vector<std::string>& captions, int columns);

} // namespace prismend
