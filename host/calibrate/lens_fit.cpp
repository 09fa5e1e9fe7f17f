#include "host/calibrate/lens_fit.h"

#include "host/calibrate/line_error.h"
#include "host/calibrate/minimise.h"

#include <algorithm>
#include <cmath>

namespace prismend {

namespace {

constexpr double unreachable = 1e9;
constexpr double worthwhileGain = 0.05; // of the line error without correction

struct Evaluator {
    const std::vector<LensView>& views;
    size_t count = 0;
    double operator()(double strength, double xOffset, double yOffset)
    {
        ++count;
        return correctedLineError(views, strength, xOffset, yOffset);
    }
};

// The offsets for a fixed integer Strength, from a start.
LensFit fitOffsets(Evaluator& evaluate, int32_t strength, double xOffset, double yOffset)
{
    const Minimum best =
        minimise([&](const std::vector<double>& x) { return evaluate(strength, x[0], x[1]); }, {xOffset, yOffset},
                 {0.02, 0.02}, {{minOffset, maxOffset}, {minOffset, maxOffset}}, 1e-10);
    return {{strength, best.at[0], best.at[1]}, best.value, 0};
}

} // namespace

double correctedLineError(const std::vector<LensView>& views, double strength, double xOffset, double yOffset)
{
    LineResiduals pooled;
    std::vector<cv::Point2d> corrected;
    for (const LensView& view : views) {
        const LensModel model(view.width, view.height, strength, xOffset, yOffset);
        corrected.clear();
        for (const cv::Point2d& corner : view.corners) {
            const std::optional<cv::Point2d> p = model.outputOf(corner);
            if (!p)
                return unreachable;
            corrected.push_back(*p);
        }
        LineResiduals residuals = lineResiduals(corrected, view.grid);
        const double scale = meanSpacing(view.corners, view.grid) / meanSpacing(corrected, view.grid);
        residuals.squares *= scale * scale;
        pooled += residuals;
    }
    return pooled.rms();
}

LensFit sweepStrength(const std::vector<LensView>& views)
{
    LensFit best{{0, 0, 0}, unreachable, 0};
    for (int32_t s = minStrength; s <= maxStrength; ++s) {
        const double error = correctedLineError(views, s, 0, 0);
        ++best.evaluations;
        if (error < best.lineError)
            best.settings.strength = s, best.lineError = error;
    }
    return best;
}

LensFit fitLens(const std::vector<LensView>& views)
{
    Evaluator evaluate{views};

    // Every Strength with the centre fixed, for the starts: the error surface is
    // smooth, but Strength and the offsets are coupled, so the best few valleys of the
    // sweep are followed with the centre free.
    std::vector<std::pair<double, int32_t>> sweep;
    for (int32_t s = minStrength; s <= maxStrength; ++s)
        sweep.push_back({evaluate(s, 0, 0), s});
    std::vector<int32_t> starts;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const bool valley = (i == 0 || sweep[i].first <= sweep[i - 1].first) &&
            (i + 1 == sweep.size() || sweep[i].first <= sweep[i + 1].first);
        if (valley && sweep[i].first < unreachable)
            starts.push_back(sweep[i].second);
    }
    std::sort(starts.begin(), starts.end(), [&](int32_t a, int32_t b) {
        return sweep[size_t(a - minStrength)].first < sweep[size_t(b - minStrength)].first;
    });
    if (starts.size() > 3)
        starts.resize(3);
    if (starts.empty())
        starts.push_back(0);

    // Strength as a continuous variable with the offsets.
    Minimum free{{0, 0, 0}, unreachable};
    for (const int32_t start : starts) {
        const Minimum m = minimise(
            [&](const std::vector<double>& x) { return evaluate(x[0], x[1], x[2]); }, {double(start), 0, 0},
            {4, 0.05, 0.05},
            {{double(minStrength), double(maxStrength)}, {minOffset, maxOffset}, {minOffset, maxOffset}}, 1e-10);
        if (m.value < free.value)
            free = m;
    }

    // The integers around it, each with its own best offsets.
    LensFit best{{0, 0, 0}, unreachable, 0};
    const auto low = int32_t(std::floor(free.at[0])) - 1;
    for (int32_t s = std::max(minStrength, low); s <= std::min(maxStrength, low + 3); ++s) {
        const LensFit candidate = fitOffsets(evaluate, s, free.at[1], free.at[2]);
        if (candidate.lineError < best.lineError)
            best = candidate;
    }
    // A lens without distortion worth the name keeps the copy: a small Strength would
    // only blur the picture, with offsets that nothing determines.
    const double uncorrected = evaluate(0, 0, 0);
    if (best.settings.strength == 0 || best.lineError > uncorrected * (1.0 - worthwhileGain))
        best.settings = {0, 0, 0}, best.lineError = uncorrected;
    best.evaluations = evaluate.count;
    return best;
}

} // namespace prismend
