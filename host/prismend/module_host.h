// The module as the video-capture host sees it: loaded at run time, reached through
// getFilterFactory and the filter interfaces only.
#pragma once

#include "contract/filter_factory.h"
#include "contract/frame_filter.h"
#include "contract/parameter_ctrl.h"
#include "host/prismend/picture.h"
#include "platform/dynamic_library.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prismend {

// Sets LANGUAGE for the lifetime of the object, which is how the native module's
// string loader is told the user-interface language; restores the previous value.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language);
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
    ~ScopedLanguage();

private:
    std::optional<std::string> previous;
};

struct ParameterEntry {
    std::u16string name;     // as the module reports it, in the language in force
    std::string label;       // the same in UTF-8
    std::string englishName; // the name the same parameter has under English captions
    int32_t kind = 0;        // Tarnix::ParameterKind
    bool isRange = false;    // a _Min or _Max companion of another parameter
    std::optional<size_t> minIndex, maxIndex; // its companions
};

// One filter object, released with this object.
class FilterSession {
public:
    FilterSession(Tarnix::IFrameFilter* filter, std::string label, const std::vector<std::string>& englishNames);
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;
    ~FilterSession();

    const std::string& label() const { return label_; }
    const std::vector<ParameterEntry>& parameters() const { return parameters_; }

    // A parameter by the name in force, else by its English name, else by either
    // without blanks. Unknown: UsageError listing the parameters.
    const ParameterEntry& find(const std::string& name) const;

    // The current value as text: an integer, or the shortest text of the float.
    std::string valueText(const ParameterEntry& parameter) const;
    std::optional<double> value(const ParameterEntry& parameter) const;

    // NAME=VALUE through setParameter with a VT_BSTR; the module converts and clamps.
    // Returns the value the parameter then reads.
    std::string set(const ParameterEntry& parameter, const std::string& value);

    std::string settingsText() const;
    // Applies a settings text; `origin` names it in messages. Warns about records that
    // name no parameter of this filter, refuses a text that names none at all.
    void restoreSettings(const std::string& text, const std::string& origin);

    Picture transform(Picture source);

private:
    Tarnix::IFrameFilter* filter;
    Tarnix::IParameterCtrl* parameterCtrl = nullptr;
    std::string label_;
    std::vector<ParameterEntry> parameters_;
};

struct FilterEntry {
    std::u16string displayName; // the factory's key in the language in force
    std::string label;          // the same in UTF-8
    // Empty when the module could not be asked under English.
    std::string englishName;                    // the display name under English captions
    std::string identifier;                     // the English name without blanks: "PerspectiveDistortion"
    std::vector<std::string> englishParameters; // the parameter names under English captions, in order
};

class ModuleHost {
public:
    // Loads the module with the user-interface language set (empty: the environment's).
    ModuleHost(const std::string& path, const std::string& language);
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // In the factory's order.
    const std::vector<FilterEntry>& filters() const { return filters_; }

    // By display name in force, English display name, or identifier (any case).
    // Unknown: UsageError listing the filters.
    const FilterEntry& find(const std::string& name) const;

    std::unique_ptr<FilterSession> open(const FilterEntry& entry) const;

    // The module file prismend loads without --module: the one beside the program.
    static std::string defaultModulePath();

private:
    Tarnix::IFrameFilter* newInstance(const FilterEntry& entry) const;
    void learnEnglishNames();

    std::string path;
    DynamicLibrary library;
    Tarnix::IFilterFactory* factory = nullptr;
    std::vector<FilterEntry> filters_;
};

// The meaning of a result code of the primary filter interface or of the parameter
// interface, e.g. "E_FAIL (0x80004005): unspecified failure".
std::string describeHresult(HRESULT code);
std::string describeParameterResult(int32_t code);

} // namespace prismend
