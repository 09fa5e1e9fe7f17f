// The English names of a module's filters and parameters, for a user who names them in
// English while the module answers in another language. They come from a second,
// private load of the module under English (ModuleCopy), so they are learnt only when
// a name is not found among those in force.
#pragma once

#include "contract/filter_factory.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prismend {

struct EnglishFilter {
    std::string name;                    // the display name: "Perspective Distortion"
    std::vector<std::string> parameters; // in the interface's order
};

// For each filter of `factory`, in its order, the English names, or nothing where the
// copy has no filter of the same shape (input types and parameter kinds). Throws
// std::runtime_error when the copy cannot be loaded.
std::vector<std::optional<EnglishFilter>> learnEnglishNames(const std::string& modulePath,
                                                            Tarnix::IFilterFactory* factory);

} // namespace prismend
