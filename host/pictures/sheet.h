// The side-by-side sheet of pictures, each with its caption underneath.
#pragma once

#include "host/pictures/picture.h"

#include <string>
#include <vector>

namespace prismend {

// The pictures `columns` to a row on a dark ground, as RGB24, the i-th caption under
// the i-th picture (cut to the picture's cell when longer); missing captions are empty.
Picture makeSheet(const std::vector<Picture>& pictures, const std::vector<std::string>& captions, int columns);

// The size of the sheet of pictures of these sizes, in 64 bits, so that no sum wraps.
struct SheetSize {
    uint64_t width, height;
};
SheetSize sheetSize(const std::vector<PictureHeader>& pictures, int columns);

// Refuses, before any picture is read, a sheet beyond the frame limits of
// checkPictureSize or one that with its pictures exceeds the memory the process may
// use: a UsageError "cannot write OUTPUT: the sheet is too large: ...".
void checkSheetSize(const std::string& output, const std::vector<PictureHeader>& pictures, int columns);

} // namespace prismend
