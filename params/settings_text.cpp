#include "params/settings_text.h"

namespace Tarnix {

std::string writeSettingsText(IParameterCtrl&) { return {}; }

void readSettingsText(IParameterCtrl&, std::string_view) {}

} // namespace Tarnix
