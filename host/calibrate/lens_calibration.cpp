/*
 * Finds the chessboard in each picture, fits one set of lens settings to all the boards, and
 * accepts it only after the real module has been run on the pictures. calibrateLens drives this:
 * searchBoard yields corners, which become views for fitLens; viewsCroppedOut may drop some of
 * them; recheck then filters the pictures, finds the boards again and refills the figures. Lost
 * boards widen their view's margin and lead to another fit, and a setting that fails in the end is
 * replaced by Strength 0. Each change of settings is followed by a recheck, so that the filter,
 * the corrected pictures and the means describe the same settings.
 */
#include "host/calibrate/lens_calibration.h"

#include "host/calibrate/line_error.h"
#include "host/calibrate/picture_mat.h"
#include "host/session/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace prismend {

namespace {

// Round 0 counts as the first attempt, so at most four settings are tried before the correction is
// given up.
constexpr int refits = 3;               // after boards lost through the module, with wider margins
constexpr double worthwhileGain = 0.05; // of the line error before, as the fit asks
constexpr double croppingGain = 0.9;    // the error left, without the cropped boards, that makes leaving them out pay

std::string sizeText(const Picture& picture)
{
    return std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

// One size and one orientation: the offsets follow the frame's own axes.
void checkSizes(const std::vector<NamedPicture>& pictures)
{
    // An empty list passes here; calibrateLens rejects it later, when no view has been collected.
    if (pictures.empty())
        return;
    const NamedPicture& first = pictures.front();
    for (const NamedPicture& named : pictures) {
        const Picture& p = named.picture;
        if (p.width == first.picture.width && p.height == first.picture.height)
            continue;
        // Equal sizes have already been skipped, so square pictures cannot end up with this
        // message.
        if (p.width == first.picture.height && p.height == first.picture.width)
            throw UsageError(named.name + " is " + sizeText(p) + ", " + first.name + " " + sizeText(first.picture) +
                             ": pictures turned by 90 degrees cannot be fitted together, since XOffset and "
                             "YOffset follow the frame's own axes; calibrate each orientation on its own");
        throw UsageError(named.name + " is " + sizeText(p) + ", " + first.name + " " + sizeText(first.picture) +
                         ": the pictures of one lens calibration must have one size, the camera's frame");
    }
}

// How far the corners lie from the frame edge: the most margin a view can be given.
double edgeDistance(const LensView& view)
{
    // In a frame 1000 pixels wide, a corner at x = 960 lies 39 pixels from the right edge, as the
    // last pixel is 999. A corner outside the frame would give a negative distance, which is
    // raised to 0.
    double distance = 1e9;
    for (const cv::Point2d& p : view.corners)
        distance = std::min({distance, p.x, p.y, view.width - 1 - p.x, view.height - 1 - p.y});
    return std::max(0.0, distance);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", share * 100);
    return text;
}

// The board in the corrected picture, searched where the model puts it: around its
// corrected corners, two squares wider on each side (the outer squares and some paper),
// but never beyond the frame.
std::optional<BoardCorners> findAgain(const Picture& corrected, const BoardSize& board, const BoardCorners& before,
                                      const LensSettings& settings)
{
    // outputOf maps a point of the source picture to its place in the corrected one, which is the
    // direction needed to predict where the corners went.
    const LensModel model(corrected.width, corrected.height, settings);
    std::vector<cv::Point2f> predicted;
    for (const cv::Point2d& corner : before)
        if (const std::optional<cv::Point2d> p = model.outputOf(corner))
            predicted.push_back(cv::Point2f(*p));
    const cv::Mat grey = greyOf(corrected);
    // If even one corner has no place in the output, the prediction would enclose just part of the
    // board, so the whole picture is searched instead.
    if (predicted.size() != before.size())
        return findBoardCorners(grey, board);
    const double reach = 2.0 * meanSpacing(BoardCorners(predicted.begin(), predicted.end()), board.innerCorners());
    const cv::Rect2d around = cv::boundingRect(predicted);
    // The lower right point of a cv::Rect is exclusive, hence the + 1. The intersection clips the
    // region to the frame, without which taking the sub-picture would throw.
    const cv::Rect region =
        cv::Rect(cv::Point(int(std::floor(around.x - reach)), int(std::floor(around.y - reach))),
                 cv::Point(int(std::ceil(around.br().x + reach)) + 1, int(std::ceil(around.br().y + reach)) + 1)) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    std::optional<BoardCorners> corners = findBoardCorners(grey(region), board);
    // The corners were found relative to the region and are moved back to frame coordinates, which
    // lineError's figures and later users of `after` share with `before`.
    if (corners)
        for (cv::Point2d& corner : *corners)
            corner += cv::Point2d(region.x, region.y);
    return corners;
}

// Every found board through the module with `settings`, and found again.
void recheck(ModuleFilter& filter, LensCalibration& calibration, const LensSettings& settings)
{
    filter.set("Strength", std::to_string(settings.strength));
    filter.set("XOffset", settings.xOffset);
    filter.set("YOffset", settings.yOffset);
    const cv::Size grid = calibration.board.innerCorners();
    // This runs once per attempted setting, so the totals and the lost boards of the previous
    // attempt must go first.
    calibration.meanBefore = calibration.meanAfter = 0;
    calibration.measured = calibration.notFoundAfter = 0;
    calibration.lostBoards.clear();
    for (LensPictureResult& result : calibration.pictures) {
        if (!result.boardFound)
            continue;
        result.corrected = filter.transform(result.original);
        // A cropped-out picture still gets its corrected version, but no second search, so it
        // counts neither as lost nor in the means.
        if (result.croppedOut) {
            result.after.reset(), result.errorAfter.reset();
            continue;
        }
        result.after = findAgain(result.corrected, calibration.board, result.before, settings);
        result.errorAfter.reset();
        if (!result.after) {
            ++calibration.notFoundAfter;
            calibration.lostBoards.push_back(result.name);
            continue;
        }
        result.errorAfter = lineError(*result.after, grid);
        // errorBefore is added only once the board has been found again, so both means cover the
        // same boards and can be compared.
        calibration.meanBefore += result.errorBefore;
        calibration.meanAfter += *result.errorAfter;
        ++calibration.measured;
    }
    if (calibration.measured) {
        calibration.meanBefore /= double(calibration.measured);
        calibration.meanAfter /= double(calibration.measured);
    }
}

} // namespace

double FrameCoverage::reach() const { return *std::min_element(corners.begin(), corners.end()); }

FrameCoverage coverageOf(const std::vector<LensView>& views)
{
    FrameCoverage coverage;
    for (const LensView& view : views) {
        const cv::Point2d centre(view.width * 0.5, view.height * 0.5);
        const double half = std::hypot(centre.x, centre.y);
        for (const cv::Point2d& p : view.corners) {
            // Right adds 1 and lower adds 2, which gives the order of FrameCoverage::names. In a
            // 600 x 800 frame a board corner at (60, 80) is 400 from the centre; over the
            // half-diagonal of 500 this is 0.8 for the top left. A quarter without corners stays
            // 0.
            const size_t quarter = size_t(p.x >= centre.x) + 2 * size_t(p.y >= centre.y);
            const cv::Point2d d = p - centre;
            coverage.corners[quarter] = std::max(coverage.corners[quarter], std::hypot(d.x, d.y) / half);
        }
    }
    return coverage;
}

std::vector<size_t> viewsCroppedOut(const std::vector<LensView>& views, const LensFit& fit)
{
    // A fit that may push corners out of the frame, without the views it pushes out,
    // until it pushes none out; one view is always kept.
    std::vector<size_t> out, kept;
    for (size_t i = 0; i < views.size(); ++i)
        kept.push_back(i);
    // The chosen views are copies, so switching keepInFrame here leaves the caller's views as they
    // are.
    const auto viewsOf = [&](const std::vector<size_t>& indices, bool keepInFrame) {
        std::vector<LensView> chosen;
        for (const size_t i : indices) {
            chosen.push_back(views[i]);
            chosen.back().keepInFrame = keepInFrame;
        }
        return chosen;
    };
    // The first pass reuses the unconfined settings that fitLens has already found; later passes
    // fit the remaining views anew. Each pass that goes on removes at least one view, so the loop
    // ends.
    for (bool first = true;; first = false) {
        const LensSettings pushed = first ? fit.unconfined : fitLens(viewsOf(kept, false)).settings;
        std::vector<size_t> inside, outside;
        for (const size_t i : kept)
            (correctedLineError({views[i]}, pushed.strength, pushed.xOffset, pushed.yOffset) >= 1e9 ? outside : inside)
                .push_back(i);
        // When every remaining view would be pushed out, the split is dropped and `kept` stays as
        // it was.
        if (outside.empty() || inside.empty())
            break;
        out.insert(out.end(), outside.begin(), outside.end());
        kept = std::move(inside);
    }
    if (out.empty())
        return {};
    const std::vector<LensView> keptViews = viewsOf(kept, true);
    // Both errors are taken over the kept views alone. If the settings held back by all views
    // leave 0.50 pixels there, the fit without the cropped views must get below 0.45, or no view
    // is dropped.
    const LensSettings& held = fit.settings;
    const double heldOnKept = correctedLineError(keptViews, held.strength, held.xOffset, held.yOffset);
    if (!(fitLens(keptViews).lineError < croppingGain * heldOnKept))
        return {};
    // The indices were gathered pass by pass, so they are not yet in the order of the views.
    std::sort(out.begin(), out.end());
    return out;
}

double lostShare(int32_t width, int32_t height, const LensSettings& settings)
{
    const LensModel model(width, height, settings);
    // A grid of points stands for the picture: 1920 x 1080 gives a step of 5 and 384 x 216
    // samples. Pictures under 400 pixels on the shorter side are tested at every pixel.
    const int step = std::max(1, std::min(width, height) / 200);
    size_t lost = 0, total = 0;
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            ++total;
            // A source point counts as lost when it has no output position, lands outside the
            // frame, or lands where the model says the output is black.
            const std::optional<cv::Point2d> p = model.outputOf({double(x), double(y)});
            if (!p || p->x < 0 || p->y < 0 || p->x > width - 1 || p->y > height - 1 || model.blackAt(*p))
                ++lost;
        }
    return total ? double(lost) / double(total) : 0.0;
}

LensCalibration calibrateLens(ModuleFilter& filter, std::vector<NamedPicture> pictures, const BoardSize& board)
{
    checkSizes(pictures);
    LensCalibration calibration;
    calibration.board = board;
    const cv::Size grid = board.innerCorners();

    std::vector<LensView> views;
    // Runs parallel to calibration.pictures and holds size_t(-1) where no board was found; such an
    // entry must not be used to index `views`.
    std::vector<size_t> viewOf; // the view of each picture with a board
    for (NamedPicture& named : pictures) {
        LensPictureResult result;
        result.name = named.name;
        result.original = std::move(named.picture);
        BoardSearch search = searchBoard(result.original, board);
        if (search.corners) {
            result.boardFound = true;
            result.before = std::move(*search.corners);
            // The corners stay in the result for recheck, while the view gets its own copy for the
            // fit.
            result.errorBefore = lineError(result.before, grid);
            LensView view{result.original.width, result.original.height, result.before, grid};
            viewOf.push_back(views.size());
            views.push_back(std::move(view));
        } else {
            result.skipReason = missText(search, board);
            viewOf.push_back(size_t(-1));
        }
        calibration.pictures.push_back(std::move(result));
    }
    if (views.empty())
        throw UsageError("no picture shows a chessboard of " + board.text() + " squares (" +
                         std::to_string(grid.width) + "x" + std::to_string(grid.height) + " inner corners)");

    calibration.coverage = coverageOf(views);
    // reach() is the least of the four corners, so at least one name is listed whenever this
    // warning is given.
    if (calibration.coverage.reach() < wellCovered) {
        std::vector<std::string> bare;
        for (size_t i = 0; i < 4; ++i)
            if (calibration.coverage.corners[i] < wellCovered)
                bare.push_back(FrameCoverage::names[i]);
        calibration.warnings.push_back("the boards reach " + percent(calibration.coverage.reach()) +
                                       " of the way to the frame corners (" + percent(wellCovered) +
                                       " wanted): add pictures with the board near the " + joined(bare) +
                                       (bare.size() > 1 ? " corners" : " corner"));
    }

    LensFit allViews = fitLens(views);
    // Must come before the loop below, whose first round may move allViews away.
    const std::vector<size_t> cropped = viewsCroppedOut(views, allViews);
    for (const size_t i : cropped)
        for (size_t p = 0; p < viewOf.size(); ++p)
            if (viewOf[p] == i) {
                calibration.pictures[p].croppedOut = true;
                calibration.croppedOut.push_back(calibration.pictures[p].name);
            }
    // The views are copied at each call, so margins widened in one round reach the next fit.
    const auto usedViews = [&] {
        std::vector<LensView> used;
        for (size_t p = 0; p < viewOf.size(); ++p)
            if (viewOf[p] != size_t(-1) && !calibration.pictures[p].croppedOut)
                used.push_back(views[viewOf[p]]);
        return used;
    };

    // A setting that loses a board through the module is refused: the lost boards'
    // corrected corners must then keep a margin from the frame edge, half a square
    // more each time, so that the detector sees their outer squares; in the end no
    // correction is left.
    for (int round = 0;; ++round) {
        // The first fit already covers all views, so it is used as it is unless some were dropped.
        calibration.fit = round == 0 && cropped.empty() ? std::move(allViews) : fitLens(usedViews());
        recheck(filter, calibration, calibration.fit.settings);
        if (calibration.lostBoards.empty())
            break;
        bool widened = false;
        for (size_t i = 0; i < calibration.pictures.size(); ++i) {
            const LensPictureResult& result = calibration.pictures[i];
            if (!result.boardFound || result.croppedOut || result.after)
                continue;
            LensView& view = views[viewOf[i]];
            // With a spacing of 40 pixels, a margin of 0 grows to 20 and then 40, but a board 35
            // pixels from the edge stops at 35. The cap keeps the uncorrected corners within their
            // own margin, so that Strength 0 remains possible for the next fit.
            const double wider = std::min(view.margin + 0.5 * meanSpacing(view.corners, grid), edgeDistance(view));
            widened = widened || wider > view.margin;
            view.margin = wider;
        }
        // If no margin could grow, another fit would get the same input and lose the same boards,
        // so the loop stops early. The note is written first because it needs the refused Strength
        // and the list of lost boards, both of which are overwritten below.
        if (round == refits || !widened) {
            calibration.fit.notes.push_back("Strength " + std::to_string(calibration.fit.settings.strength) +
                                            " refused: the board of " + joined(calibration.lostBoards) +
                                            " is not found again through it");
            calibration.fit.settings = {0, 0, 0}, calibration.fit.lineError = calibration.fit.uncorrected;
            // These warnings concern the refused setting, such as a Strength at its bound, and
            // would mislead beside Strength 0.
            calibration.fit.warnings.clear();
            recheck(filter, calibration, calibration.fit.settings);
            break;
        }
    }

    // The boards through the module are the last word: a setting that leaves them no
    // straighter than they were is no correction.
    if (calibration.fit.settings.strength != 0 &&
        calibration.meanAfter > calibration.meanBefore * (1.0 - worthwhileGain)) {
        // Boards that averaged 0.40 pixels before must come down to 0.38 or less; anything above
        // that is refused here.
        calibration.fit.notes.push_back("Strength " + std::to_string(calibration.fit.settings.strength) +
                                        " refused: through the module the boards come out no straighter");
        calibration.fit.settings = {0, 0, 0}, calibration.fit.lineError = calibration.fit.uncorrected;
        calibration.fit.warnings.clear();
        recheck(filter, calibration, calibration.fit.settings);
    }
    // checkSizes has made all sizes equal, so the first picture stands for all, whether or not its
    // board was found.
    const Picture& first = calibration.pictures.front().original;
    calibration.lostShare = lostShare(first.width, first.height, calibration.fit.settings);
    return calibration;
}

} // namespace prismend
