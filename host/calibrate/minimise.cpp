/*
 * Runs OpenCV's downhill simplex on a function whose variables have bounds. Bounded wraps the
 * function for the solver, which knows no bounds: it evaluates at the clamped point and adds a
 * penalty for the part outside. The point the solver ends at is clamped again and re-evaluated, so
 * the caller gets a point within bounds and its value without penalty.
 */
#include "host/calibrate/minimise.h"

#include <opencv2/core/optim.hpp>

#include <algorithm>

namespace prismend {

namespace {

class Bounded : public cv::MinProblemSolver::Function {
public:
    Bounded(const std::function<double(const std::vector<double>&)>& function, const std::vector<Bounds>& bounds)
            : function(function), bounds(bounds), point(bounds.size())
    {}
    int getDims() const override { return int(bounds.size()); }
    double calc(const double* x) const override
    {
        double outside = 0;
        for (size_t i = 0; i < bounds.size(); ++i) {
            point[i] = std::clamp(x[i], bounds[i].low, bounds[i].high);
            // Measured in widths of the range, so variables of different scale are penalised
            // alike. The width must not be zero.
            outside += std::abs(x[i] - point[i]) / (bounds[i].high - bounds[i].low);
        }
        const double value = function(point);
        // With bounds -0.5 and 0.5, x = 0.6 and a value of 2, the result is 2 + 0.1 × 3 = 2.3. The
        // 1 keeps the penalty alive where the value is 0.
        return value + outside * (1.0 + std::abs(value));
    }
    std::vector<double> clamped(const std::vector<double>& x) const
    {
        std::vector<double> inside(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            inside[i] = std::clamp(x[i], bounds[i].low, bounds[i].high);
        return inside;
    }

private:
    // Held by reference: both must outlive this object, as the arguments of minimise do.
    const std::function<double(const std::vector<double>&)>& function;
    const std::vector<Bounds>& bounds;
    // Scratch space reused between calls, mutable because calc is const; one object must not be
    // evaluated from two threads at once.
    mutable std::vector<double> point;
};

} // namespace

Minimum minimise(const std::function<double(const std::vector<double>&)>& function, std::vector<double> start,
                 const std::vector<double>& steps, const std::vector<Bounds>& bounds, double tolerance)
{
    if (start.size() == 1) {
        // The simplex needs two dimensions: a second one that the function ignores.
        const auto first = [&](const std::vector<double>& x) { return function({x[0]}); };
        // Recurses just once, as the start now has two values.
        const Minimum m = minimise(first, {start[0], 0.0}, {steps[0], 0.5}, {bounds[0], {-1.0, 1.0}}, tolerance);
        return {{m.at[0]}, m.value};
    }
    const cv::Ptr<Bounded> bounded = cv::makePtr<Bounded>(function, bounds);
    const cv::Ptr<cv::DownhillSolver> solver = cv::DownhillSolver::create();
    solver->setFunction(bounded);
    solver->setInitStep(cv::Mat(steps, true).reshape(1, 1));
    // Stops after 2000 iterations or once the tolerance is met.
    solver->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 2000, tolerance));
    cv::Mat x(start, true);
    x = x.reshape(1, 1);
    solver->minimize(x);
    const std::vector<double> at = bounded->clamped(std::vector<double>(x.begin<double>(), x.end<double>()));
    return {at, function(at)};
}

} // namespace prismend
