/*
 * Looks up a fixed help text by filter identifier and by position among the filter's main
 * parameters, so the order of the texts has to match the order in which the module reports those
 * parameters.
 */
#include "host/prismend/commands/parameter_meanings.h"

#include <array>

namespace prismend {

namespace {

struct Meanings {
    std::string_view filter;
    // Places without a text are empty views: PerspectiveDistortion fills three, so its index 3
    // gives an empty meaning.
    std::array<std::string_view, 4> parameters;
};

constexpr Meanings meanings[] = {
    {"PerspectiveDistortion",
     {"0 leaves the frame; above 0 straightens barrel distortion (arctangent model), below 0 pincushion "
      "distortion (cubic model), more the further from 0",
      "moves the centre of the correction right (above 0) or left, in quarters of the frame width",
      "moves the centre of the correction down (above 0) or up, in quarters of the frame height"}},
    {"Vignetting",
     {"how much the rim is brightened: its light is taken as 1 - Amount of the centre's (0 leaves the frame)",
      "exponent of the fall-off: above 1 the gain rises sooner beyond the inner radius, below 1 later",
      "share of the half-diagonal around the centre that is left as it is",
      "share of the half-diagonal inside the corners that gets the full gain"}},
};

} // namespace

// An index of 4 or more fails the bound check and ends at the empty result. The views refer to
// string literals, so they stay valid for the whole run.
std::string_view parameterMeaning(std::string_view filterIdentifier, size_t index)
{
    for (const Meanings& known : meanings)
        if (known.filter == filterIdentifier && index < known.parameters.size())
            return known.parameters[index];
    return {};
}

} // namespace prismend
