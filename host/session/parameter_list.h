// The parameters of one filter object as its parameter interface lists them, each main
// parameter paired with its _Min and _Max range companions.
#pragma once

#include "contract/parameter_ctrl.h"

#include <optional>
#include <string>
#include <vector>

namespace prismend {

struct ParameterEntry {
    std::u16string name;                      // as the module reports it, in the language in force
    std::string label;                        // the same in UTF-8
    std::string englishName;                  // under English captions; empty until learnt
    int32_t kind = 0;                         // Tarnix::ParameterKind
    bool isRange = false;                     // a _Min or _Max companion of another parameter
    std::optional<size_t> minIndex, maxIndex; // its companions
};

// In the interface's order, paired.
std::vector<ParameterEntry> listParameters(Tarnix::IParameterCtrl* ctrl);

} // namespace prismend
