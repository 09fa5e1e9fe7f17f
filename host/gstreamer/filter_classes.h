// What the plug-in learns of the module at load: one element class per filter, with a
// property per parameter, the formats it takes and whether it transforms in place.
#pragma once

#include "host/session/filter_session.h"
#include "host/session/module_host.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prismend::gst {

struct PropertySpec {
    size_t parameter;        // index among the session's parameters
    std::string name;        // "x-offset"
    std::string englishName; // "XOffset"
    std::string label;       // the name in the language in force
    int32_t kind;            // Tarnix::PK_LONG or PK_FLOAT
    double minimum, maximum, defaultValue;
};

struct FilterClass {
    const FilterEntry* entry;
    std::string identifier;  // "PerspectiveDistortion"
    std::string elementName; // "prismendperspectivedistortion"
    std::string typeName;    // "GstPrismendPerspectiveDistortion"
    std::vector<PropertySpec> properties;
    std::vector<PixelFormat> formats;
    std::string defaultSettings; // the settings text of a new filter object
    bool inPlace = false;        // the module gives the same frame from the same memory
};

// The module loaded once for the process; filter objects come from it on any thread.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);

    const std::vector<std::unique_ptr<FilterClass>>& classes() const { return classes_; }
    std::unique_ptr<FilterSession> open(const FilterClass& filter);

    // Why filters were left out (no English name, no format or parameter the plug-in takes).
    const std::vector<std::string>& skipped() const { return skipped_; }

private:
    ModuleHost host;
    std::mutex openLock;
    std::vector<std::unique_ptr<FilterClass>> classes_;
    std::vector<std::string> skipped_;
};

} // namespace prismend::gst
