#include "host/calibrate/lens_fit.h"

#include "host/calibrate/line_error.h"
#include "host/calibrate/minimise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prismend {

namespace {

constexpr double unreachable = 1e9;
constexpr double worthwhileGain = 0.05; // of the line error without correction
constexpr double sideReach = 0.25;      // of the half-width (half-height) on each side of the centre
constexpr double offsetProbe = 0.1;     // the step of an offset that must clearly raise the line error
// The rise of the squared residuals at that step, in units of their variance at the
// fit: 9 puts the offset's standard error at a third of the step or less.
constexpr double clearRise = 9.0;
constexpr double coarseOffsets[] = {-0.4, -0.2, 0.0, 0.2, 0.4};
constexpr int32_t coarseStrength = 16;

struct Evaluator {
    const std::vector<LensView>& views;
    size_t count = 0;
    double operator()(double strength, double xOffset, double yOffset)
    {
        ++count;
        return correctedLineError(views, strength, xOffset, yOffset);
    }
};

LensFit fitOf(LensSettings settings, double lineError)
{
    LensFit fit;
    fit.settings = settings;
    fit.lineError = lineError;
    return fit;
}

// Which offsets the fit moves; the others stay 0.
struct FreeOffsets {
    bool x = true, y = true;
};

// The settings of a point of the search: Strength, then the free offsets.
LensSettings settingsAt(const std::vector<double>& at, FreeOffsets free, bool roundStrength)
{
    size_t i = 1;
    LensSettings s;
    s.strength = roundStrength ? int32_t(std::lround(at[0])) : 0;
    s.xOffset = free.x ? at[i++] : 0.0;
    s.yOffset = free.y ? at[i++] : 0.0;
    return s;
}

// The offsets for a fixed integer Strength, from a start.
LensFit fitOffsets(Evaluator& evaluate, int32_t strength, FreeOffsets free, double xOffset, double yOffset)
{
    if (!free.x && !free.y)
        return fitOf({strength, 0, 0}, evaluate(strength, 0, 0));
    std::vector<double> start, steps;
    std::vector<Bounds> bounds;
    if (free.x)
        start.push_back(xOffset), steps.push_back(0.02), bounds.push_back({minOffset, maxOffset});
    if (free.y)
        start.push_back(yOffset), steps.push_back(0.02), bounds.push_back({minOffset, maxOffset});
    const Minimum best = minimise(
        [&](const std::vector<double>& x) {
            size_t i = 0;
            const double ox = free.x ? x[i++] : 0.0;
            const double oy = free.y ? x[i++] : 0.0;
            return evaluate(strength, ox, oy);
        },
        start, steps, bounds, 1e-10);
    size_t i = 0;
    const double ox = free.x ? best.at[i++] : 0.0;
    const double oy = free.y ? best.at[i++] : 0.0;
    return fitOf({strength, ox, oy}, best.value);
}

// The best setting with these offsets free. `sweep`: the line error of every Strength
// with the centre fixed, for the starts: the error surface is smooth, but Strength and
// the offsets are coupled, so the best few valleys of the sweep are followed with the
// centre free.
LensFit search(Evaluator& evaluate, const std::vector<double>& sweep, FreeOffsets free,
               const std::vector<LensSettings>& extraStarts = {})
{
    std::vector<int32_t> starts;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const bool valley = (i == 0 || sweep[i] <= sweep[i - 1]) && (i + 1 == sweep.size() || sweep[i] <= sweep[i + 1]);
        if (valley && sweep[i] < unreachable)
            starts.push_back(int32_t(i) + minStrength);
    }
    std::sort(starts.begin(), starts.end(),
              [&](int32_t a, int32_t b) { return sweep[size_t(a - minStrength)] < sweep[size_t(b - minStrength)]; });
    if (starts.size() > 3)
        starts.resize(3);
    if (starts.empty())
        starts.push_back(0);

    // Strength as a continuous variable with the free offsets. Where the centre lies
    // far off, the corners leave the frame before the fixed centre reaches the
    // valley: a coarse grid of centres gives starts there too.
    double freeStrength = starts.front();
    LensSettings freeCentre;
    if (free.x || free.y) {
        std::vector<LensSettings> centres;
        for (const int32_t s : starts)
            centres.push_back({s, 0, 0});
        std::vector<std::pair<double, LensSettings>> grid;
        for (const double ox : coarseOffsets)
            for (const double oy : coarseOffsets)
                if ((ox != 0 || oy != 0) && (free.x || ox == 0) && (free.y || oy == 0))
                    for (int32_t s = minStrength; s <= maxStrength; s += coarseStrength)
                        if (const double e = evaluate(s, ox, oy); e < unreachable)
                            grid.push_back({e, {s, ox, oy}});
        std::sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < std::min<size_t>(grid.size(), 2); ++i)
            centres.push_back(grid[i].second);
        centres.insert(centres.end(), extraStarts.begin(), extraStarts.end());

        std::vector<double> steps{4}, start;
        std::vector<Bounds> bounds{{double(minStrength), double(maxStrength)}};
        for (const bool f : {free.x, free.y})
            if (f)
                steps.push_back(0.05), bounds.push_back({minOffset, maxOffset});
        double bestValue = unreachable;
        for (const LensSettings& from : centres) {
            start = {double(from.strength)};
            if (free.x)
                start.push_back(from.xOffset);
            if (free.y)
                start.push_back(from.yOffset);
            const Minimum m = minimise(
                [&](const std::vector<double>& x) {
                    const LensSettings at = settingsAt(x, free, false);
                    return evaluate(x[0], at.xOffset, at.yOffset);
                },
                start, steps, bounds, 1e-10);
            if (m.value < bestValue)
                bestValue = m.value, freeStrength = m.at[0], freeCentre = settingsAt(m.at, free, false);
        }
    }

    // The integers around it, each with its own best offsets.
    LensFit best = fitOf({0, 0, 0}, unreachable);
    const auto low = int32_t(std::floor(freeStrength)) - 1;
    for (int32_t s = std::max(minStrength, low); s <= std::min(maxStrength, low + 3); ++s) {
        const LensFit candidate = fitOffsets(evaluate, s, free, freeCentre.xOffset, freeCentre.yOffset);
        if (candidate.lineError < best.lineError)
            best = candidate;
    }
    return best;
}

// Whether the corners reach both sides of the frame centre, by a share of the
// half-width (x) or half-height (y).
bool bothSides(const std::vector<LensView>& views, bool alongX)
{
    bool below = false, above = false;
    for (const LensView& view : views) {
        const double half = (alongX ? view.width : view.height) * 0.5;
        for (const cv::Point2d& corner : view.corners) {
            const double d = ((alongX ? corner.x : corner.y) - half) / half;
            below = below || d < -sideReach;
            above = above || d > sideReach;
        }
    }
    return below && above;
}

// Whether moving the offset either way clearly raises the line error.
bool clearlyDetermined(Evaluator& evaluate, const LensFit& fit, bool alongX)
{
    const LensSettings& s = fit.settings;
    const double at = alongX ? s.xOffset : s.yOffset;
    double residuals = 0;
    for (const LensView& view : evaluate.views)
        residuals += 2.0 * double(view.grid.area());
    const double variance = std::max(fit.lineError * fit.lineError, 1e-8);
    double rise = unreachable;
    for (const double step : {-offsetProbe, offsetProbe}) {
        const double moved = at + step;
        if (moved < minOffset - 1e-9 || moved > maxOffset + 1e-9)
            continue;
        const double error = alongX ? evaluate(s.strength, moved, s.yOffset) : evaluate(s.strength, s.xOffset, moved);
        rise = std::min(rise, residuals * (error * error - variance) / variance);
    }
    return rise >= clearRise;
}

std::string number(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

double correctedLineError(const std::vector<LensView>& views, double strength, double xOffset, double yOffset)
{
    LineResiduals pooled;
    std::vector<cv::Point2d> corrected;
    for (const LensView& view : views) {
        const LensModel model(view.width, view.height, strength, xOffset, yOffset);
        const double right = view.width - 1 - view.margin, bottom = view.height - 1 - view.margin;
        corrected.clear();
        for (const cv::Point2d& corner : view.corners) {
            const std::optional<cv::Point2d> p = model.outputOf(corner);
            if (!p)
                return unreachable;
            if (view.keepInFrame &&
                (!(p->x >= view.margin && p->y >= view.margin && p->x <= right && p->y <= bottom) || model.blackAt(*p)))
                return unreachable;
            corrected.push_back(*p);
        }
        pooled += lineResiduals(corrected, view.grid);
    }
    return pooled.rms();
}

LensFit sweepStrength(const std::vector<LensView>& views)
{
    LensFit best = fitOf({0, 0, 0}, unreachable);
    for (int32_t s = minStrength; s <= maxStrength; ++s) {
        const double error = correctedLineError(views, s, 0, 0);
        ++best.evaluations;
        if (s == 0)
            best.uncorrected = error;
        if (error < best.lineError)
            best.settings.strength = s, best.lineError = error;
    }
    return best;
}

LensFit fitLens(const std::vector<LensView>& views)
{
    Evaluator evaluate{views};
    std::vector<double> sweep;
    for (int32_t s = minStrength; s <= maxStrength; ++s)
        sweep.push_back(evaluate(s, 0, 0));
    const double uncorrected = sweep[size_t(-minStrength)];

    std::vector<std::string> notes;
    FreeOffsets free{bothSides(views, true), bothSides(views, false)};
    for (const bool alongX : {true, false})
        if (!(alongX ? free.x : free.y))
            notes.push_back(std::string(alongX ? "XOffset" : "YOffset") +
                            " held at 0: the corners do not reach both sides of the frame centre " +
                            (alongX ? "across" : "down") + " the frame");
    // The frame's edges cut the valley where corners would leave it: the best setting
    // without them, drawn back towards no correction until every corner is inside,
    // starts a search along the edge.
    std::vector<LensSettings> edgeStarts;
    LensSettings unconfined;
    if (std::any_of(views.begin(), views.end(), [](const LensView& v) { return v.keepInFrame; })) {
        std::vector<LensView> loose = views;
        for (LensView& view : loose)
            view.keepInFrame = false;
        Evaluator looseEvaluate{loose};
        std::vector<double> looseSweep;
        for (int32_t s = minStrength; s <= maxStrength; ++s)
            looseSweep.push_back(looseEvaluate(s, 0, 0));
        const LensSettings outside = unconfined = search(looseEvaluate, looseSweep, free).settings;
        evaluate.count += looseEvaluate.count;
        for (double t = 1.0; t > 0; t -= 0.05)
            if (evaluate(outside.strength * t, outside.xOffset, outside.yOffset) < unreachable) {
                edgeStarts.push_back({int32_t(std::lround(outside.strength * t)), outside.xOffset, outside.yOffset});
                break;
            }
    }
    LensFit best = search(evaluate, sweep, free, edgeStarts);
    best.unconfined = unconfined;

    // An offset that the line error hardly depends on is a guess: held at 0.
    if (best.settings.strength != 0 && best.lineError < unreachable) {
        const FreeOffsets was = free;
        free.x = free.x && clearlyDetermined(evaluate, best, true);
        free.y = free.y && clearlyDetermined(evaluate, best, false);
        if (free.x != was.x || free.y != was.y) {
            for (const bool alongX : {true, false})
                if ((alongX ? was.x : was.y) && !(alongX ? free.x : free.y))
                    notes.push_back(std::string(alongX ? "XOffset" : "YOffset") +
                                    " held at 0: the pictures do not determine it (the line error hardly "
                                    "changes with it)");
            best = search(evaluate, sweep, free, edgeStarts);
            best.unconfined = unconfined;
        }
    }

    // A lens without distortion worth the name keeps the copy: a small Strength would
    // only blur the picture, with offsets that nothing determines.
    if (best.settings.strength == 0 || best.lineError > uncorrected * (1.0 - worthwhileGain)) {
        if (best.settings.strength != 0 || best.lineError < uncorrected)
            notes = {"Strength 0 (no correction): no setting lowers the line error by " +
                     number("%.0f %%", worthwhileGain * 100) + " or more"};
        else
            notes.clear();
        best.settings = {0, 0, 0}, best.lineError = uncorrected;
    }
    best.notes = std::move(notes);

    const LensSettings& s = best.settings;
    if (s.strength == minStrength || s.strength == maxStrength)
        best.warnings.push_back("Strength " + std::to_string(s.strength) +
                                " lies on the bound of its range: the lens may need more correction than the "
                                "filter has");
    for (const bool alongX : {true, false}) {
        const double offset = alongX ? s.xOffset : s.yOffset;
        if (std::fabs(offset) >= maxOffset - 0.01)
            best.warnings.push_back(std::string(alongX ? "XOffset " : "YOffset ") + number("%.2f", offset) +
                                    " lies on the bound of its range: the distortion's centre may lie farther "
                                    "off");
    }
    best.uncorrected = uncorrected;
    best.evaluations = evaluate.count;
    return best;
}

} // namespace prismend
