// The settings text: three-line records of name, keyword and value, in UTF-8.
#pragma once

#include "contract/parameter_ctrl.h"

#include <string>
#include <string_view>

namespace Tarnix {

// The text of every readable parameter; holds the filter's lock throughout.
std::string writeSettingsText(IParameterCtrl& parameters);

// Applies every complete record; reports nothing.
void readSettingsText(IParameterCtrl& parameters, std::string_view text);

} // namespace Tarnix
