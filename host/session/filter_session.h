// One filter object of the module, released with this object: its parameters, its
// settings text and the frames it transforms.
#pragma once

#include "contract/frame_filter.h"
#include "host/session/parameter_list.h"
#include "host/session/frame.h"
#include "host/session/frame_negotiation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace prismend {

class FilterSession {
public:
    // Takes over the reference to `filter`. `englishNames` gives the English names of
    // its parameters in order, asked only when a name is not found as it is.
    FilterSession(Tarnix::IFrameFilter* filter, std::string label,
                  std::function<std::vector<std::string>()> englishNames);
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;
    ~FilterSession();

    const std::string& label() const { return label_; }
    const std::vector<ParameterEntry>& parameters() const { return parameters_; }

    // A parameter by the name in force, else by its English name, else by either
    // without blanks. Unknown: UsageError listing the parameters.
    const ParameterEntry& find(const std::string& name);

    // The current value as text: an integer, or the shortest text of the float.
    std::string valueText(const ParameterEntry& parameter) const;
    std::optional<double> value(const ParameterEntry& parameter) const;

    // Through setParameter with a VT_BSTR; the module converts and clamps. Returns the
    // value the parameter then reads.
    std::string set(const ParameterEntry& parameter, const std::string& value);
    // A number as a VT_I4 for a long parameter (which it must fit) or a VT_R4 for a
    // float one; the module clamps.
    void setNumber(const ParameterEntry& parameter, double value);

    std::string settingsText() const;
    // Applies a settings text; `origin` names it in messages. Warns about records that
    // name no parameter of this filter, refuses a text that names none at all.
    void restoreSettings(const std::string& text, const std::string& origin);

    // The frame through the filter (frame_negotiation.h).
    Frame transform(Frame source);

    // For a host that runs a stream of frames of one format and size (frame_negotiation.h):
    // the types of such frames, negotiated once, the formats the filter takes, and a
    // transform of frames of those types, which neither negotiates nor allocates.
    FrameTypes negotiate(PixelFormat format, int32_t width, int32_t height) const;
    std::vector<PixelFormat> inputFormats() const;
    void transform(Tarnix::FrameBuffer& source, Tarnix::FrameBuffer& destination);
    void transform(const FrameTypes& types, Frame& source, Frame& destination);

    // The filter's parameter lock, which a host holds while it writes parameters as
    // frames flow (std::lock_guard takes the session).
    void lock() const { parameterCtrl->lock(); }
    void unlock() const { parameterCtrl->unlock(); }

private:
    const ParameterEntry* findAsGiven(const std::string& name) const;
    void write(const ParameterEntry& parameter, VARIANT* value, const std::string& text);
    void learnEnglishNames();

    Tarnix::IFrameFilter* filter;
    Tarnix::IParameterCtrl* parameterCtrl = nullptr;
    std::string label_;
    std::vector<ParameterEntry> parameters_;
    std::function<std::vector<std::string>()> englishNames;
};

} // namespace prismend
