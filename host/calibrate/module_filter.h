// One filter of the module, loaded and driven as the video-capture host does:
// through getFilterFactory and the filter's interfaces only.
#pragma once

#include "host/session/module_host.h"
#include "host/pictures/picture.h"

#include <memory>
#include <string>

namespace prismend {

class ModuleFilter {
public:
    // `identifier`: "PerspectiveDistortion" or "Vignetting".
    ModuleFilter(const ModuleOptions& module, const std::string& identifier);

    // By the parameter's English name; the value goes to the module as text.
    void set(const std::string& name, const std::string& value);
    void set(const std::string& name, double value);
    double value(const std::string& name);

    Picture transform(Picture source) { return session->transform(std::move(source)); }
    // In the language the module was loaded with.
    std::string settingsText() const { return session->settingsText(); }

private:
    ModuleHost host;
    std::unique_ptr<FilterSession> session;
};

// The shortest text that reads back as the same float.
std::string floatText(double value);

} // namespace prismend
