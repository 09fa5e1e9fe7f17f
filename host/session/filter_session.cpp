/*
 * Wraps one filter object: its parameters are listed once at construction, then found by name,
 * read and written through the parameter interface, while frames are passed on to the negotiation
 * functions with the same filter and label. Lookups go through find, which asks for English names
 * only when no label matches exactly. Writes from text and from numbers meet in write, which sorts
 * the module's refusals into UsageError and ModuleError. The session takes over the caller's
 * reference to the filter and releases it in its destructor.
 */
#include "host/session/filter_session.h"

#include "host/session/errors.h"
#include "host/session/frame_negotiation.h"
#include "host/session/notices.h"
#include "host/session/result_codes.h"
#include "host/session/settings_file.h"
#include "host/session/text.h"
#include "platform/scoped_variant.h"

#include <charconv>
#include <cstdint>
#include <set>

namespace prismend {

namespace {

std::string floatText(float value)
{
    // Without a precision, to_chars gives the shortest text that reads back as the same float:
    // 0.1f becomes "0.1", not the longer digits of its value as a double.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

} // namespace

FilterSession::FilterSession(Tarnix::IFrameFilter* filter, std::string label,
                             std::function<std::vector<std::string>()> englishNames)
        : filter(filter), label_(std::move(label)), englishNames(std::move(englishNames))
{
    void* face = nullptr;
    const HRESULT result = filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    if (result != S_OK || !face) {
        // The destructor does not run for an object whose constructor throws, so the reference is
        // given back here.
        filter->Release();
        throw ModuleError(label_ + " has no parameter interface: QueryInterface answered " + describeHresult(result));
    }
    // The parameter face adds no reference; the primary one keeps the object alive.
    parameterCtrl = static_cast<Tarnix::IParameterCtrl*>(face);
    parameters_ = listParameters(parameterCtrl);
}

FilterSession::~FilterSession() { filter->Release(); }

void FilterSession::learnEnglishNames()
{
    // Empty either because the caller gave no source or because the names were already learnt.
    if (!englishNames)
        return;
    const std::vector<std::string> names = englishNames();
    // Cleared only after the call returned: if it throws, the next failed lookup asks again.
    englishNames = nullptr;
    // A parameter beyond the end of the list takes its own label as its English name, so an empty
    // list leaves just the labels.
    for (size_t i = 0; i < parameters_.size(); ++i)
        parameters_[i].englishName = i < names.size() ? names[i] : parameters_[i].label;
}

const ParameterEntry* FilterSession::findAsGiven(const std::string& name) const
{
    for (const ParameterEntry& p : parameters_)
        if (p.label == name || p.englishName == name)
            return &p;
    // The looser comparison, without blanks and case, runs only after no exact name was found. It
    // counts its matches, because two parameters may become equal this way; the name is then
    // ambiguous and the answer is null.
    const std::string compact = withoutBlanks(name);
    const ParameterEntry* match = nullptr;
    int matches = 0;
    for (const ParameterEntry& p : parameters_)
        if (equalsIgnoringAsciiCase(withoutBlanks(p.label), compact) ||
            (!p.englishName.empty() && equalsIgnoringAsciiCase(withoutBlanks(p.englishName), compact)))
            match = &p, ++matches;
    return matches == 1 ? match : nullptr;
}

const ParameterEntry& FilterSession::find(const std::string& name)
{
    // An exact label returns before the English names are asked for, which spares their cost in
    // the common case.
    for (const ParameterEntry& p : parameters_)
        if (p.label == name)
            return p;
    learnEnglishNames();
    if (const ParameterEntry* p = findAsGiven(name))
        return *p;

    std::vector<std::string> names;
    for (const ParameterEntry& p : parameters_)
        if (!p.isRange)
            names.push_back(inQuotes(p.label));
    throw UsageError(label_ + " has no parameter " + inQuotes(name) + "; its parameters are " + listText(names) +
                     " (with their _Min and _Max range parameters)");
}

std::optional<double> FilterSession::value(const ParameterEntry& parameter) const
{
    if (parameter.kind != Tarnix::PK_LONG && parameter.kind != Tarnix::PK_FLOAT)
        return std::nullopt;
    ScopedVariant value;
    // The variant goes in with the parameter's own type and a zero, but the type it has after the
    // call decides which member is read.
    if (parameter.kind == Tarnix::PK_LONG)
        value->vt = VT_I4, value->lVal = 0;
    else
        value->vt = VT_R4, value->fltVal = 0.0f;
    const int32_t result = parameterCtrl->getParameter(wide(parameter.name), value.ptr());
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot read " + parameter.label + " of " + label_ + ": the module answered " +
                          describeParameterResult(result));
    // A double holds every 32-bit integer and every float exactly, so valueText can cast back
    // without loss.
    if (value->vt == VT_I4)
        return double(value->lVal);
    if (value->vt == VT_R4)
        return double(value->fltVal);
    return std::nullopt;
}

std::string FilterSession::valueText(const ParameterEntry& parameter) const
{
    // A data parameter is shown by its size alone, and a failed size query gives "?", whereas a
    // failed read of a number throws.
    if (parameter.kind == Tarnix::PK_DATA) {
        size_t size = 0;
        const int32_t result = parameterCtrl->getParameterDataSize(wide(parameter.name), &size);
        return result == Tarnix::PARAM_OK ? std::to_string(size) + " bytes" : "?";
    }
    const std::optional<double> v = value(parameter);
    if (!v)
        return "?";
    return parameter.kind == Tarnix::PK_LONG ? std::to_string(int32_t(*v)) : floatText(float(*v));
}

void FilterSession::write(const ParameterEntry& parameter, VARIANT* value, const std::string& text)
{
    const int32_t result = parameterCtrl->setParameter(wide(parameter.name), value);
    // A type mismatch is put down to the value the user gave, hence UsageError; other refusals are
    // the module's.
    if (result == Tarnix::PARAM_E_TYPE_MISMATCH)
        throw UsageError("cannot set " + parameter.label + " of " + label_ + " to \"" + text +
                         "\": the module answered " + describeParameterResult(result));
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot set " + parameter.label + " of " + label_ + " to \"" + text +
                          "\": the module answered " + describeParameterResult(result));
}

std::string FilterSession::set(const ParameterEntry& parameter, const std::string& text)
{
    const std::u16string wideText = toUtf16(text);
    ScopedVariant value;
    value->vt = VT_BSTR;
    // The text is passed as a string whatever the parameter's kind. SysAllocString makes its own
    // copy and returns null when memory runs out.
    value->bstrVal = SysAllocString(wide(wideText));
    if (!value->bstrVal)
        throw std::bad_alloc();
    write(parameter, value.ptr(), text);
    // Read back from the module, so the caller sees the value now held, which may differ from the
    // text given.
    return valueText(parameter);
}

void FilterSession::setNumber(const ParameterEntry& parameter, double number)
{
    ScopedVariant value;
    if (parameter.kind == Tarnix::PK_LONG) {
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too; converting such a number to int32_t would be undefined.
        if (!(number >= INT32_MIN && number <= INT32_MAX))
            throw UsageError("cannot set " + parameter.label + " of " + label_ + " to " + std::to_string(number) +
                             ": a long parameter holds -2147483648 to 2147483647");
        // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
        value->vt = VT_I4, value->lVal = int32_t(number);
    } else {
        value->vt = VT_R4, value->fltVal = float(number);
    }
    // The text for an error message comes from the converted value, so 2.9 for a long parameter is
    // reported as 2.
    write(parameter, value.ptr(),
          parameter.kind == Tarnix::PK_LONG ? std::to_string(value->lVal) : floatText(value->fltVal));
}

std::string FilterSession::settingsText() const
{
    WCHAR* text = nullptr;
    const int32_t result = parameterCtrl->getSettingsText(&text);
    if (result != Tarnix::PARAM_OK) {
        // The module may have set the pointer even though it answered a failure.
        if (text)
            CoTaskMemFree(text);
        throw ModuleError("cannot get the settings of " + label_ + ": the module answered " +
                          describeParameterResult(result));
    }
    const std::string utf8 = toUtf8(fromWide(text));
    CoTaskMemFree(text);
    return utf8;
}

void FilterSession::restoreSettings(const std::string& original, const std::string& origin)
{
    const std::string normalised = normalisedSettingsText(original);
    const std::vector<std::string> lines = settingsLines(normalised);
    std::set<std::string> known;
    for (const ParameterEntry& p : parameters_)
        known.insert(p.label);
    size_t applicable = 0;
    // Lines come in groups of three with the parameter's name first. An incomplete last group is
    // not looked at: 7 lines give groups at 0 and 3.
    for (size_t i = 0; i + 2 < lines.size(); i += 3) {
        if (known.count(lines[i]))
            ++applicable;
        else
            warn(origin + ": \"" + lines[i] + "\" is no parameter of " + label_ + "; ignored");
    }
    // Thrown before setSettingsText is called, so a file for another filter leaves the current
    // settings as they were.
    if (applicable == 0)
        throw UsageError(origin + " holds no settings of " + label_);

    // The whole normalised text goes to the module, including the groups warned about above.
    const std::u16string wideText = toUtf16(normalised);
    const int32_t result = parameterCtrl->setSettingsText(wide(wideText));
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot restore the settings of " + label_ + " from " + origin + ": the module answered " +
                          describeParameterResult(result));
}

Frame FilterSession::transform(Frame source) { return transformFrame(filter, label_, std::move(source)); }

FrameTypes FilterSession::negotiate(PixelFormat format, int32_t width, int32_t height) const
{
    return negotiateFrameTypes(filter, label_, format, width, height);
}

std::vector<PixelFormat> FilterSession::inputFormats() const { return prismend::inputFormats(filter, label_); }

void FilterSession::transform(Tarnix::FrameBuffer& source, Tarnix::FrameBuffer& destination)
{
    transformFrameBuffers(filter, label_, source, destination);
}

// Runs on frame types settled beforehand, such as those negotiate returns, and on a destination
// frame the caller supplies.
void FilterSession::transform(const FrameTypes& types, Frame& source, Frame& destination)
{
    transformNegotiated(filter, label_, types, source, destination);
}

} // namespace prismend
