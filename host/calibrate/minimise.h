// Minimisation of a function of a few variables within bounds, by OpenCV's downhill
// simplex. Outside its bounds the function is taken at the nearest point inside plus
// a penalty that grows with the distance, so the simplex walks back in.
#pragma once

#include <functional>
#include <vector>

namespace prismend {

struct Bounds {
    double low, high;
};

struct Minimum {
    std::vector<double> at;
    double value;
};

Minimum minimise(const std::function<double(const std::vector<double>&)>& function, std::vector<double> start,
                 const std::vector<double>& steps, const std::vector<Bounds>& bounds, double tolerance);

} // namespace prismend
