// The module's filters as the tests iterate them: one entry per row of the list in
// filters/CMakeLists.txt, made as the factory makes them, and values for any of them
// from the ranges it publishes.
#pragma once

#include "filters/module_filter_rows.h"
#include "filters/module_filters.h"
#include "module/filter_factory.h"
#include "tests/support/variants.h"

#include <cmath>
#include <string>
#include <vector>

struct TestedFilter {
    const module_filters::Row* row;
    Tarnix::IFrameFilter* (*create)(); // a new object holding one reference

    std::string name() const { return row->className; }
    // The English display name, by which the factory creates it under English.
    WString englishName() const { return reinterpret_cast<const WCHAR*>(row->names[1]); }
};

template <class... Filters>
std::vector<TestedFilter> testedFiltersOf(FilterList<Filters...>)
{
    int row = 0;
    return {TestedFilter{&module_filters::rows[row++],
                         [] { return Tarnix::CFilterFactory::FilterItem<Filters>().newInstance(); }}...};
}

inline const std::vector<TestedFilter>& testedFilters()
{
    static const std::vector<TestedFilter> filters = testedFiltersOf(ModuleFilters{});
    return filters;
}

inline Tarnix::IParameterCtrl& parametersOf(Tarnix::IFrameFilter& filter)
{
    void* face = nullptr;
    filter.QueryInterface(Tarnix::IID_IParameterCtrl, &face); // no reference of its own
    return *static_cast<Tarnix::IParameterCtrl*>(face);
}

// A new object of a tested filter, released at the end of a test.
struct TestedObject {
    explicit TestedObject(const TestedFilter& tested) : filter(tested.create()) {}
    TestedObject(const TestedObject&) = delete;
    TestedObject& operator=(const TestedObject&) = delete;
    ~TestedObject() { filter->Release(); }
    Tarnix::IFrameFilter* operator->() const { return filter; }
    Tarnix::IParameterCtrl& params() const { return parametersOf(*filter); }
    Tarnix::IFrameFilter* filter;
};

// The subtypes that a filter lists as inputs.
inline std::vector<GUID> inputSubtypes(Tarnix::IFrameFilter& filter)
{
    Tarnix::FormatList list;
    filter.getInputTypes(list);
    std::vector<GUID> subtypes;
    for (const Tarnix::FrameFormat& format : list)
        subtypes.push_back(format.subtype);
    return subtypes;
}

// One value to write: VT_I4 for a long parameter, else VT_R4.
struct RangeSetting {
    uint32_t index; // of the parameter's enumeration
    WString name;
    bool isLong;
    float value;
};

// Every value parameter with "_Min" and "_Max" companions at `fraction` of the way from
// its minimum to its maximum (longs rounded), in the order the filter lists them.
inline std::vector<RangeSetting> rangeSettings(Tarnix::IParameterCtrl& parameters, float fraction)
{
    auto reading = [&](const WString& name, float& value) {
        ScopedVariant v;
        if (parameters.getParameter(name.c_str(), v.ptr()) != Tarnix::PARAM_OK)
            return false;
        value = V_VT(v.ptr()) == VT_I4 ? float(V_I4(v.ptr())) : V_R4(v.ptr());
        return true;
    };
    std::vector<RangeSetting> settings;
    Tarnix::ParameterInfo info;
    for (uint32_t i = 0; parameters.getParameterInfo(i, &info); ++i) {
        const WString name = info.name;
        float low, high;
        if (name[0] == WCHAR('_') || !reading(WSTR("_Min") + name, low) || !reading(WSTR("_Max") + name, high))
            continue;
        const bool isLong = info.kind == Tarnix::PK_LONG;
        const float value = low + fraction * (high - low);
        settings.push_back({i, name, isLong, isLong ? std::round(value) : value});
    }
    return settings;
}

inline void write(Tarnix::IParameterCtrl& parameters, const std::vector<RangeSetting>& settings)
{
    for (const RangeSetting& s : settings)
        s.isLong ? setLong(parameters, s.name.c_str(), int32_t(s.value)) : setFloat(parameters, s.name.c_str(), s.value);
}
