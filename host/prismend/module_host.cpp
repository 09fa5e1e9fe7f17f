/*
 * Loads a filter module at run time, lists what its factory offers, and drives single filters
 * through their COM-style interfaces. ModuleHost opens the library and keeps one entry per filter;
 * when the chosen language is not plain "en", it loads a copy of the module under English to learn
 * language-independent names. Its open() hands a new filter object to a FilterSession, which owns
 * it and reads, sets, saves and restores parameters or transforms a picture. LANGUAGE is
 * process-wide state that must be set before a module's first getFilterFactory call. Bad requests
 * surface as UsageError, misbehaviour of the module as ModuleError.
 */
#include "host/prismend/module_host.h"

#include "host/ombrel/frame_buffer.h"
#include "host/prismend/module_copy.h"
#include "host/prismend/text.h"
#include "platform/scoped_variant.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

namespace prismend {

namespace {

const char* const englishLanguage = "en";

// Gives the shortest text that reads back as the same float: 0.1f becomes "0.1", where a detour
// through double would show the digits of its rounding error. to_chars writes no terminating null,
// so the string is built from the range it reports.
std::string floatText(float value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

bool startsWith(std::u16string_view text, std::u16string_view prefix)
{
    // substr clamps the length, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Asks for index 0, 1, 2 and so on until the module reports no more, so a position in the result
// is also the module's index. FilterSession relies on that order to match English names to
// parameters.
std::vector<ParameterEntry> enumerateParameters(Tarnix::IParameterCtrl* ctrl)
{
    std::vector<ParameterEntry> result;
    Tarnix::ParameterInfo info{};
    for (uint32_t index = 0; ctrl->getParameterInfo(index, &info); ++index) {
        ParameterEntry entry;
        entry.name = fromWide(info.name, std::size(info.name));
        entry.label = toUtf8(entry.name);
        entry.kind = info.kind;
        result.push_back(std::move(entry));
    }
    return result;
}

// Pairs each parameter with its range companions, which are named "_Min" and "_Max"
// followed by a caption. The captions of the main parameters are not always their
// names ("XOffset" has the caption "X Offset"), so the pairing is done on the English
// names without blanks, which holds in every language of the string table.
void pairRanges(std::vector<ParameterEntry>& parameters)
{
    // The English names must be filled in before this runs; the FilterSession constructor does so
    // just ahead of the call.
    const auto key = [](const ParameterEntry& p) { return withoutBlanks(p.englishName); };
    // Flags are set in a pass of their own because the pairing below looks at entries on both
    // sides of the current one, and needs their flags to be final.
    for (ParameterEntry& p : parameters) {
        const std::u16string_view name = p.name;
        p.isRange = startsWith(name, u"_Min") || startsWith(name, u"_Max");
    }
    for (ParameterEntry& p : parameters) {
        if (p.isRange)
            continue;
        for (size_t j = 0; j < parameters.size(); ++j) {
            const ParameterEntry& companion = parameters[j];
            if (!companion.isRange || companion.kind != p.kind)
                continue;
            // Drops the four characters of "_Min" or "_Max". For example "_Min X Offset" has the
            // key "_MinXOffset", which leaves "XOffset" and matches a parameter named either
            // "XOffset" or "X Offset". If two companions match the same end of the range, the
            // later index wins.
            const std::string caption = key(companion).substr(4);
            if (caption != key(p))
                continue;
            (startsWith(companion.name, u"_Min") ? p.minIndex : p.maxIndex) = j;
        }
    }
}

// The labels in the module's order, or an empty list when the filter has no parameter interface.
// The interface pointer is not released, since it carries no reference of its own.
std::vector<std::string> parameterNames(Tarnix::IFrameFilter* filter)
{
    std::vector<std::string> names;
    void* face = nullptr;
    if (filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face) == S_OK && face)
        for (const ParameterEntry& p : enumerateParameters(static_cast<Tarnix::IParameterCtrl*>(face)))
            names.push_back(p.label);
    return names;
}

// What a filter is, whatever the language: its input types and its parameter kinds.
std::string shapeOf(Tarnix::IFrameFilter* filter)
{
    std::string shape;
    Tarnix::FrameFormat* types = nullptr;
    int32_t count = 0;
    if (filter->GetInputTypes(&types, &count) == S_OK && types) {
        for (int32_t i = 0; i < count; ++i)
            shape.append(reinterpret_cast<const char*>(&types[i].subtype), sizeof(GUID));
        // The filter allocates the array and the caller frees it, here once the subtypes have been
        // copied into the key.
        CoTaskMemFree(types);
    }
    shape += ";";
    void* face = nullptr;
    if (filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face) == S_OK && face)
        for (const ParameterEntry& p : enumerateParameters(static_cast<Tarnix::IParameterCtrl*>(face)))
            shape += std::to_string(p.kind);
    return shape;
}

struct Described {
    std::u16string name;
    std::string shape;
    std::vector<std::string> parameters;
};

// The factory's filters in its order; shape and parameters are filled on request.
std::vector<Described> describeFilters(Tarnix::IFilterFactory* factory, bool withShapes = true)
{
    std::vector<Described> result;
    Tarnix::FilterDescriptor descriptor{};
    for (uint32_t index = 0; factory->describeFilter(index, &descriptor); ++index) {
        Described filter;
        filter.name = fromWide(descriptor.name, std::size(descriptor.name));
        if (withShapes) {
            Tarnix::IFrameFilter* instance = factory->newFilterInstance(wide(filter.name));
            // A filter that cannot be made keeps an empty shape. That matches nothing later,
            // because shapeOf puts at least the semicolon into its result.
            if (instance) {
                filter.shape = shapeOf(instance);
                filter.parameters = parameterNames(instance);
                instance->Release();
            }
        }
        result.push_back(std::move(filter));
    }
    return result;
}

std::string hexCode(uint32_t code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", code);
    return buffer;
}

} // namespace

// --- ScopedLanguage ---

ScopedLanguage::ScopedLanguage(const std::string& language)
{
    // The old value is copied into a string, as setenv may invalidate the pointer that getenv
    // returned. An unset variable leaves the optional empty, which the destructor tells apart from
    // one set to an empty text.
    if (const char* current = std::getenv("LANGUAGE"))
        previous = current;
    setenv("LANGUAGE", language.c_str(), 1);
}

// Scopes may nest, as they do when learnEnglishNames runs inside the constructor of ModuleHost:
// the inner one puts back the language that the outer one chose.
ScopedLanguage::~ScopedLanguage()
{
    if (previous)
        setenv("LANGUAGE", previous->c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

// --- result codes ---

std::string describeHresult(HRESULT code)
{
    struct Meaning {
        HRESULT code;
        const char* text;
    };
    static const Meaning meanings[] = {
        {S_OK, "S_OK: success"},
        {S_FALSE, "S_FALSE: the filter did not do it"},
        {E_NOINTERFACE, "E_NOINTERFACE: no such interface"},
        {E_POINTER, "E_POINTER: a missing pointer, or no memory for the result"},
        {E_FAIL, "E_FAIL: the filter refused"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
    };
    for (const Meaning& m : meanings)
        if (m.code == code)
            return std::string(m.text) + " (" + hexCode(uint32_t(code)) + ")";
    return "an unknown result " + hexCode(uint32_t(code));
}

std::string describeParameterResult(int32_t code)
{
    switch (code) {
    case Tarnix::PARAM_OK: return "0 (PARAM_OK: success)";
    case Tarnix::PARAM_E_NULL_ARGUMENT: return "7 (PARAM_E_NULL_ARGUMENT: a null pointer was passed)";
    case Tarnix::PARAM_E_NOT_FOUND: return "1001 (PARAM_E_NOT_FOUND: no such parameter, or nothing to write)";
    case Tarnix::PARAM_E_TYPE_MISMATCH:
        return "1002 (PARAM_E_TYPE_MISMATCH: the value does not convert to the parameter's type)";
    case Tarnix::PARAM_E_OUT_OF_MEMORY: return "1003 (PARAM_E_OUT_OF_MEMORY: out of memory)";
    default: return std::to_string(code) + " (a result of the filter's own)";
    }
}

// --- ModuleHost ---

std::string ModuleHost::defaultModulePath() { return DynamicLibrary::executableFolder() + "Prismend.so"; }

ModuleHost::ModuleHost(const std::string& modulePath, const std::string& language) : path(modulePath)
{
    // The module registers its filters under the names of the language in force at
    // its first getFilterFactory call; they keep those names.
    std::optional<ScopedLanguage> chosen;
    if (!language.empty())
        chosen.emplace(language);
    if (!library.open(path)) {
        std::string reason = library.lastError();
        // A prefix test: the path is already in our own message, so "x.so: not found" for the path
        // "x.so" is cut to "not found" instead of naming the file twice.
        if (reason.rfind(path + ": ", 0) == 0) // dlerror names the file first
            reason.erase(0, path.size() + 2);
        throw UsageError("cannot load the module " + path + ": " + reason);
    }
    auto entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(library.symbol("getFilterFactory"));
    if (!entry)
        throw UsageError("the module " + path + " does not export getFilterFactory");
    factory = entry();
    if (!factory)
        throw ModuleError("getFilterFactory of " + path + " returned no factory");

    // Names are enough here, so no filter objects are created for the listing.
    for (const Described& filter : describeFilters(factory, false)) {
        FilterEntry entry;
        entry.displayName = filter.name;
        entry.label = toUtf8(filter.name);
        filters_.push_back(std::move(entry));
    }
    // Under exactly "en" the names just read are the English ones and no second load is needed.
    // Any other value takes the longer way, including an empty one, whose actual language is not
    // known here. englishParameters stays empty in the short case, and FilterSession then falls
    // back to its own labels.
    if (language == englishLanguage) {
        for (FilterEntry& entry : filters_) {
            entry.englishName = entry.label;
            entry.identifier = withoutBlanks(entry.label);
        }
    } else {
        learnEnglishNames();
    }
}

void ModuleHost::learnEnglishNames()
{
    // Each filter's English names, from a second load of the module under English.
    // The two registries may list their filters in other orders (they sort by the
    // localised names), so the filters are paired by their shape instead.
    std::vector<Described> english;
    try {
        ScopedLanguage chosen(englishLanguage);
        // A separate copy is needed because the module already loaded keeps the names it
        // registered first. The descriptions hold strings of their own, so they remain valid when
        // the copy goes out of scope at the end of the block.
        const ModuleCopy copy(path);
        auto entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(copy.symbol("getFilterFactory"));
        if (Tarnix::IFilterFactory* englishFactory = entry ? entry() : nullptr)
            english = describeFilters(englishFactory);
    } catch (const std::exception& error) {
        // English names are a convenience: without them the filters can still be found by their
        // labels, so a failed second load leaves a note and not an error.
        std::cerr << "prismend: note: the English names are not known: " << error.what() << "\n";
        return;
    }
    // Each English filter is given away once. If two filters share a shape, the first takes the
    // first English entry with it and the second takes the next; without the marks both would get
    // the same name.
    std::vector<bool> taken(english.size(), false);
    for (FilterEntry& entry : filters_) {
        // This lies outside the try block, so a factory that cannot make a filter it has listed
        // ends the construction with a ModuleError.
        Tarnix::IFrameFilter* filter = newInstance(entry);
        const std::string shape = shapeOf(filter);
        filter->Release();
        for (size_t j = 0; j < english.size(); ++j) {
            if (taken[j] || english[j].shape != shape)
                continue;
            taken[j] = true;
            entry.englishName = toUtf8(english[j].name);
            entry.identifier = withoutBlanks(entry.englishName);
            entry.englishParameters = english[j].parameters;
            break;
        }
    }
}

// Runs through the labels of all filters before trying English names, so an exact label wins over
// another filter's English name. The returned reference points into filters_, which does not
// change after construction.
const FilterEntry& ModuleHost::find(const std::string& name) const
{
    for (const FilterEntry& f : filters_)
        if (f.label == name)
            return f;
    for (const FilterEntry& f : filters_)
        if (!f.identifier.empty() && (f.englishName == name || equalsIgnoringAsciiCase(f.identifier, name)))
            return f;
    std::vector<std::string> names;
    for (const FilterEntry& f : filters_)
        names.push_back(inQuotes(f.label) +
                        (f.identifier.empty() || f.label == f.identifier ? "" : " (" + f.identifier + ")"));
    throw UsageError("unknown filter " + inQuotes(name) + "; the filters are " + listText(names));
}

// The caller receives a reference that it must release, or pass on to a FilterSession as open()
// does.
Tarnix::IFrameFilter* ModuleHost::newInstance(const FilterEntry& entry) const
{
    Tarnix::IFrameFilter* filter = factory->newFilterInstance(wide(entry.displayName));
    if (!filter)
        throw ModuleError("the factory made no filter named \"" + entry.label + "\"");
    return filter;
}

std::unique_ptr<FilterSession> ModuleHost::open(const FilterEntry& entry) const
{
    return std::make_unique<FilterSession>(newInstance(entry), entry.label, entry.englishParameters);
}

// --- FilterSession ---

FilterSession::FilterSession(Tarnix::IFrameFilter* filter, std::string label,
                             const std::vector<std::string>& englishNames)
    : filter(filter), label_(std::move(label))
{
    void* face = nullptr;
    const HRESULT result = filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face);
    if (result != S_OK || !face) {
        // The destructor does not run when a constructor throws, so the reference taken over from
        // the caller is given back by hand.
        filter->Release();
        throw ModuleError(label_ + " has no parameter interface: QueryInterface answered " + describeHresult(result));
    }
    // The parameter face adds no reference; the primary one keeps the object alive.
    parameterCtrl = static_cast<Tarnix::IParameterCtrl*>(face);
    parameters_ = enumerateParameters(parameterCtrl);
    // Matched by position, as both loads list a filter's parameters in the same order. The
    // fallback to the label means that find() and pairRanges always have an English name to work
    // with.
    for (size_t i = 0; i < parameters_.size(); ++i)
        parameters_[i].englishName = i < englishNames.size() ? englishNames[i] : parameters_[i].label;
    pairRanges(parameters_);
}

FilterSession::~FilterSession() { filter->Release(); }

const ParameterEntry& FilterSession::find(const std::string& name) const
{
    for (const ParameterEntry& p : parameters_)
        if (p.label == name)
            return p;
    for (const ParameterEntry& p : parameters_)
        if (p.englishName == name)
            return p;
    // The last attempt ignores blanks but not case: "XOffset" finds "X Offset", "xoffset" does
    // not. It counts the matches, and a name that fits several parameters is reported as unknown
    // instead of picking one of them.
    const std::string compact = withoutBlanks(name);
    const ParameterEntry* match = nullptr;
    int matches = 0;
    for (const ParameterEntry& p : parameters_)
        if (withoutBlanks(p.label) == compact || withoutBlanks(p.englishName) == compact)
            match = &p, ++matches;
    if (matches == 1)
        return *match;

    std::vector<std::string> names;
    for (const ParameterEntry& p : parameters_)
        if (!p.isRange)
            names.push_back(inQuotes(p.label));
    throw UsageError(label_ + " has no parameter " + inQuotes(name) + "; its parameters are " + listText(names) +
                     " (with their _Min and _Max range parameters)");
}

// Empty for kinds other than integer and float, and for an answer of an unexpected type; a refused
// read throws. A double holds each 32-bit integer and each float exactly, so valueText can cast
// back without loss.
std::optional<double> FilterSession::value(const ParameterEntry& parameter) const
{
    if (parameter.kind != Tarnix::PK_LONG && parameter.kind != Tarnix::PK_FLOAT)
        return std::nullopt;
    ScopedVariant value;
    if (parameter.kind == Tarnix::PK_LONG)
        value->vt = VT_I4, value->lVal = 0;
    else
        value->vt = VT_R4, value->fltVal = 0.0f;
    const int32_t result = parameterCtrl->getParameter(wide(parameter.name), value.ptr());
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot read " + parameter.label + " of " + label_ + ": the module answered " +
                          describeParameterResult(result));
    // The type found in the variant after the call decides how it is read, not the type that was
    // put in before.
    if (value->vt == VT_I4)
        return double(value->lVal);
    if (value->vt == VT_R4)
        return double(value->fltVal);
    return std::nullopt;
}

std::string FilterSession::valueText(const ParameterEntry& parameter) const
{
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

// Reading the parameter back shows what the module made of the text: if it limits 500 to 100, the
// result is "100". A text that does not convert is the user's mistake and gives a UsageError,
// other failures a ModuleError.
std::string FilterSession::set(const ParameterEntry& parameter, const std::string& text)
{
    const std::u16string wideText = toUtf16(text);
    ScopedVariant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(wide(wideText));
    if (!value->bstrVal)
        throw std::bad_alloc();
    const int32_t result = parameterCtrl->setParameter(wide(parameter.name), value.ptr());
    if (result == Tarnix::PARAM_E_TYPE_MISMATCH)
        throw UsageError("cannot set " + parameter.label + " of " + label_ + " to \"" + text +
                         "\": the module answered " + describeParameterResult(result));
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot set " + parameter.label + " of " + label_ + " to \"" + text +
                          "\": the module answered " + describeParameterResult(result));
    return valueText(parameter);
}

std::string FilterSession::settingsText() const
{
    WCHAR* text = nullptr;
    const int32_t result = parameterCtrl->getSettingsText(&text);
    if (result != Tarnix::PARAM_OK) {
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
    // A text file as the user may have edited it: without a byte-order mark, and with
    // line feeds only (the module takes a carriage return as part of the line).
    std::string text = original.substr(original.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    std::string normalised;
    // Only a carriage return directly before a line feed is dropped; one elsewhere in a line
    // stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            normalised.push_back(text[i]);

    std::vector<std::string> lines;
    // Blank lines are kept because the records are counted in lines. A line feed at the very end
    // adds no further line.
    for (size_t start = 0; start < normalised.size();) {
        const size_t end = normalised.find('\n', start);
        lines.push_back(normalised.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? normalised.size() : end + 1;
    }
    std::set<std::string> known;
    for (const ParameterEntry& p : parameters_)
        known.insert(p.label);
    size_t applicable = 0;
    // A record is three lines, the first being the parameter's label in the language in force. An
    // incomplete record at the end is not looked at: with 7 lines the loop visits 0 and 3, then
    // stops at 6, as 8 is not below 7.
    for (size_t i = 0; i + 2 < lines.size(); i += 3) {
        if (known.count(lines[i]))
            ++applicable;
        else
            std::cerr << "prismend: warning: " << origin << ": \"" << lines[i] << "\" is no parameter of " << label_
                      << "; ignored\n";
    }
    // Checked before the module is called, so a text for some other filter changes nothing.
    if (applicable == 0)
        throw UsageError(origin + " holds no settings of " + label_);

    // The whole text goes to the module, records with unknown names included; the loop above only
    // judges it.
    const std::u16string wideText = toUtf16(normalised);
    const int32_t result = parameterCtrl->setSettingsText(wide(wideText));
    if (result != Tarnix::PARAM_OK)
        throw ModuleError("cannot restore the settings of " + label_ + " from " + origin +
                          ": the module answered " + describeParameterResult(result));
}

// Negotiates formats in the order input check, output offer, output check, and then runs the
// filter once. The source is taken by value because its pixels are moved into the frame buffer, so
// the input description has to be filled in first.
Picture FilterSession::transform(Picture source)
{
    Tarnix::FrameFormat input{subtypeOf(source.format), source.width, source.height, source.pixels.size()};
    const std::string what = std::string(formatName(source.format)) + " frames of " + std::to_string(source.width) +
                             "x" + std::to_string(source.height);

    HRESULT result = filter->CheckInputType(&input);
    if (result != S_OK)
        throw UsageError(label_ + " does not take " + what + ": CheckInputType answered " + describeHresult(result));

    Tarnix::FrameFormat* types = nullptr;
    int32_t count = 0;
    result = filter->GetOutputTypes(&input, &types, &count);
    Tarnix::FrameFormat output{};
    const bool offered = result == S_OK && types && count > 0;
    if (offered)
        output = types[0];
    // Freed before any throw, with the first offer already copied; later offers are not
    // considered.
    if (types)
        CoTaskMemFree(types);
    if (!offered)
        throw ModuleError(label_ + " offers no output for " + what + ": GetOutputTypes answered " +
                          describeHresult(result) + " with " + std::to_string(count) + " types");
    // Zeros and GUID_NULL stand for "any": take the input's.
    if (output.subtype == GUID{})
        output.subtype = input.subtype;
    // Replaced only when both are zero; a single zero is left for CheckOutputType to judge.
    if (output.width == 0 && output.height == 0)
        output.width = input.width, output.height = input.height;
    const std::optional<PixelFormat> outputFormat = formatOfSubtype(output.subtype);
    if (!outputFormat)
        throw ModuleError(label_ + " offers an output format that prismend cannot write");
    Picture destination = makePicture(*outputFormat, output.width, output.height);
    if (output.bufferSize == 0)
        output.bufferSize = destination.pixels.size();
    result = filter->CheckOutputType(&input, &output);
    if (result != S_OK)
        throw ModuleError(label_ + " refuses its own output type: CheckOutputType answered " + describeHresult(result));

    ombrel::HostFrameBuffer sourceFrame(input.subtype, input.width, input.height, size_t(input.bufferSize));
    sourceFrame.bytes() = std::move(source.pixels);
    ombrel::HostFrameBuffer destinationFrame(output.subtype, output.width, output.height, size_t(output.bufferSize));
    // Bytes a kernel leaves alone (the fourth byte of RGB32) keep the source's value.
    if (destinationFrame.bytes().size() == sourceFrame.bytes().size())
        destinationFrame.bytes() = sourceFrame.bytes();

    result = filter->TransformFrame(&sourceFrame, &destinationFrame);
    if (result != S_OK)
        throw ModuleError(label_ + " did not transform the frame: TransformFrame answered " + describeHresult(result));
    destination.pixels = std::move(destinationFrame.bytes());
    // The filter may ask for a buffer larger than the picture. With lines of 16 bytes and a height
    // of 2, a buffer of 40 bytes is cut to the 32 that belong to the picture.
    destination.pixels.resize(destination.lineBytes() * size_t(destination.height));
    return destination;
}

} // namespace prismend
