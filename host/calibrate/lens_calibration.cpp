#include "host/calibrate/lens_calibration.h"

#include "host/calibrate/line_error.h"
#include "host/session/text.h"

namespace prismend {

double lostShare(int32_t width, int32_t height, const LensSettings& settings)
{
    const LensModel model(width, height, settings);
    const int step = std::max(1, std::min(width, height) / 200);
    size_t lost = 0, total = 0;
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            ++total;
            const std::optional<cv::Point2d> p = model.outputOf({double(x), double(y)});
            if (!p || p->x < 0 || p->y < 0 || p->x > width - 1 || p->y > height - 1 || model.blackAt(*p))
                ++lost;
        }
    return total ? double(lost) / double(total) : 0.0;
}

LensCalibration calibrateLens(ModuleFilter& filter, std::vector<NamedPicture> pictures, const BoardSize& board)
{
    LensCalibration calibration;
    calibration.board = board;
    const cv::Size grid = board.innerCorners();

    std::vector<LensView> views;
    for (NamedPicture& named : pictures) {
        LensPictureResult result;
        result.name = named.name;
        result.original = std::move(named.picture);
        if (std::optional<BoardCorners> corners = findBoardCorners(result.original, board)) {
            result.boardFound = true;
            result.before = std::move(*corners);
            result.errorBefore = lineError(result.before, grid);
            views.push_back({result.original.width, result.original.height, result.before, grid});
        }
        calibration.pictures.push_back(std::move(result));
    }
    if (views.empty())
        throw UsageError("no picture shows a chessboard of " + board.text() + " squares (" +
                         std::to_string(grid.width) + "x" + std::to_string(grid.height) + " inner corners)");

    calibration.fit = fitLens(views);
    const LensSettings& fitted = calibration.fit.settings;
    filter.set("Strength", std::to_string(fitted.strength));
    filter.set("XOffset", fitted.xOffset);
    filter.set("YOffset", fitted.yOffset);

    for (LensPictureResult& result : calibration.pictures) {
        if (!result.boardFound)
            continue;
        const Picture& picture = result.original;
        result.lostShare = lostShare(picture.width, picture.height, fitted);
        result.corrected = filter.transform(picture);
        result.after = findBoardCorners(result.corrected, board);
        if (!result.after) {
            ++calibration.notFoundAfter;
            continue;
        }
        result.errorAfter = lineError(*result.after, grid);
        calibration.meanBefore += result.errorBefore;
        calibration.meanAfter += *result.errorAfter;
        ++calibration.measured;
    }
    if (calibration.measured) {
        calibration.meanBefore /= double(calibration.measured);
        calibration.meanAfter /= double(calibration.measured);
    }
    return calibration;
}

} // namespace prismend
