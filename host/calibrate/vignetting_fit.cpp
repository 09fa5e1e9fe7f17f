/*
 * Finds the four settings by trying them on the filter itself: a candidate is set, the gain map
 * read, the flat field multiplied by it, and the relative spread of the product is the score. A
 * coarse grid supplies two starting points, which a minimiser refines. Trials change the filter,
 * so the winner has to be set again at the end.
 */
#include "host/calibrate/vignetting_fit.h"

#include "host/calibrate/flatness.h"
#include "host/calibrate/minimise.h"
#include "host/calibrate/picture_mat.h"

#include <algorithm>
#include <limits>

namespace prismend {

namespace {

// The published ranges, and the most the two offsets may hold together.
constexpr Bounds amountRange{0.0, 1.0}, powerRange{0.1, 1.95}, offsetRange{0.0, 0.9};
constexpr double offsetSum = 0.95;

// Turns a point of the search into a pair the filter can hold by cutting the outer offset: inner
// 0.6 and outer 0.5 give 0.6 and 0.35.
VignettingSettings settingsOf(const std::vector<double>& x)
{
    const double inner = x[2];
    return {x[0], x[1], inner, std::min(x[3], std::max(0.0, offsetSum - inner))};
}

} // namespace

void applyVignetting(ModuleFilter& filter, const VignettingSettings& settings)
{
    filter.set("Amount", settings.amount);
    filter.set("Power", settings.power);
    // Going from inner 0.1, outer 0.8 to 0.7 and 0.2 would otherwise pass through 0.7 + 0.8.
    filter.set("Outer Offset", 0.0);
    filter.set("Inner Offset", settings.innerOffset);
    filter.set("Outer Offset", settings.outerOffset);
}

cv::Mat gainMapOf(ModuleFilter& filter, cv::Size size)
{
    Picture probe = makePicture(PixelFormat::Y16, size.width, size.height);
    for (size_t i = 0; i < probe.pixels.size(); i += 2)
        probe.pixels[i] = 0, probe.pixels[i + 1] = 1; // 256, little-endian
    const Picture gains = filter.transform(std::move(probe));
    cv::Mat map;
    matOf(gains).convertTo(map, CV_32F, 1.0 / 256.0);
    return map;
}

VignettingFit fitVignetting(ModuleFilter& filter, const cv::Mat& luma)
{
    size_t evaluations = 0;
    cv::Mat corrected;
    const auto spreadOf = [&](const std::vector<double>& x) {
        ++evaluations;
        applyVignetting(filter, settingsOf(x));
        // The product needs both sides of one type, so luma has to be CV_32F like the gain map.
        cv::multiply(luma, gainMapOf(filter, luma.size()), corrected);
        return relativeSpread(corrected);
    };

    // A coarse grid for the starts, Amount guessed from the corner brightness.
    const double corners = flatnessOf(luma).cornerToCentre;
    // Corners at 0.6 of the centre suggest an Amount of 0.4, so the grid tries 0.3, 0.4 and 0.5.
    const double guess = std::clamp(1.0 - corners, 0.02, 0.98);
    std::vector<std::pair<double, std::vector<double>>> grid;
    for (const double amount : {guess - 0.1, guess, guess + 0.1})
        for (const double power : {0.3, 0.7, 1.0, 1.4, 1.9})
            for (const double inner : {0.0, 0.25, 0.5})
                for (const double outer : {0.0, 0.15}) {
                    std::vector<double> x{std::clamp(amount, 0.0, 1.0), power, inner, outer};
                    grid.push_back({spreadOf(x), x});
                }
    std::sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    VignettingFit best{{}, std::numeric_limits<double>::infinity(), 0};
    for (size_t i = 0; i < std::min<size_t>(2, grid.size()); ++i) {
        const Minimum m = minimise(spreadOf, grid[i].second, {0.05, 0.2, 0.1, 0.05},
                                   {amountRange, powerRange, offsetRange, offsetRange}, 1e-9);
        // The minimiser works on uncut offsets, so its point passes through settingsOf once more
        // to give the settings that were scored.
        if (m.value < best.spread)
            best.settings = settingsOf(m.at), best.spread = m.value;
    }
    best.evaluations = evaluations;
    applyVignetting(filter, best.settings);
    return best;
}

} // namespace prismend
