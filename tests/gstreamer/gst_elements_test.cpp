// The elements against prismend: the same frames for the same parameters, the caps the
// module takes, the module's ranges and defaults, values and settings as the module
// keeps them, and writes while frames flow.
#include "gst_test_support.h"

#include "host/pictures/posix/png_io.h"

#include <gst/check/gstharness.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace gsttest {
namespace {

// One value under both of its names, so that a case can be written as an element property and as a
// prismend argument. The value stays text and each side parses it for itself. The parameter may be
// empty where only applySettings uses the entry.
struct Setting {
    std::string property;  // "x-offset"
    std::string parameter; // "XOffset", as prismend names it
    std::string value;
};

// The element and the identifier must name the same filter, since the element's frame is compared
// with the one prismend makes for the identifier.
struct FilterCase {
    std::string element;
    std::string identifier;
    std::vector<Setting> settings;
};

// Strength is nonzero in both perspective cases, since at 0 the filter copies the frame and the
// remap would go untested.
const std::vector<FilterCase> filterCases = {
    {"prismendperspectivedistortion", "PerspectiveDistortion", {{"strength", "Strength", "40"}, {"x-offset", "XOffset", "0.1"}}},
    {"prismendperspectivedistortion", "PerspectiveDistortion", {{"strength", "Strength", "-30"}, {"y-offset", "YOffset", "-0.2"}}},
    {"prismendvignetting", "Vignetting", {{"amount", "Amount", "0.8"}, {"inner-offset", "Inner Offset", "0.2"}}},
};

std::string describe(const FilterCase& filter)
{
    std::string text = filter.element;
    for (const Setting& s : filter.settings)
        text += " " + s.property + "=" + s.value;
    return text;
}

// Takes the arguments by value because it puts the program's path in front of them; callers start
// with the subcommand.
ProgramResult runPrismend(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), PRISMEND_HOST_FILE);
    return runProgram(arguments);
}

// The frame through prismend apply with the case's parameters.
Frame prismendFrame(const FilterCase& filter, const Frame& source)
{
    TemporaryFolder folder;
    const fs::path in = folder.path() / "in.png", out = folder.path() / "out.png";
    prismend::writePng(in, source);
    std::vector<std::string> arguments = {"apply", filter.identifier};
    // Each setting becomes two arguments, such as "-s" and "Inner Offset=0.2", so a space in a
    // name stays inside one argument.
    for (const Setting& s : filter.settings)
        arguments.insert(arguments.end(), {"-s", s.parameter + "=" + s.value});
    arguments.insert(arguments.end(), {in.string(), "-o", out.string()});
    const ProgramResult result = runPrismend(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    // A failed run gives an empty frame. It would equal the empty frame of a refusing element, but
    // the check above has already failed the test by then.
    return result.status == 0 ? prismend::readPng(out) : Frame{};
}

// Owns a GstHarness around one playing element and tears it down with the object, also when an
// ASSERT leaves the test early.
struct Harness {
    explicit Harness(const std::string& element, const std::string& caps)
    {
        // GStreamer must be initialised before gst_harness_new looks up the element.
        initGstreamer();
        harness = gst_harness_new(element.c_str());
        // The caps go ahead of the first buffer, because the element learns format and size from
        // them.
        gst_harness_set_src_caps_str(harness, caps.c_str());
    }
    ~Harness() { gst_harness_teardown(harness); }
    // Borrowed from the harness; callers must not unref it.
    GstElement* element() const { return harness->element; }

    // The frame through the element; empty when the element refused it.
    Frame push(const Frame& frame, const char* gstFormat, int stride = 0)
    {
        // The push takes over the buffer even when it fails, so there is nothing to release on the
        // early return.
        if (gst_harness_push(harness, bufferOf(frame, gstFormat, stride)) != GST_FLOW_OK)
            return {};
        GstBuffer* out = gst_harness_pull(harness);
        // The result is read by the caps that arrived at the harness's own sink pad, which
        // describe what the element put out, not what was sent in.
        GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
        Frame result = frameOf(out, caps, frame.format);
        gst_caps_unref(caps);
        gst_buffer_unref(out);
        return result;
    }

    GstHarness* harness;
};

// Writes in the listed order, which matters where one write moves another value, as with the two
// vignetting offsets. gst_util_set_object_arg converts the text to the property's type.
void applySettings(GstElement* element, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings)
        gst_util_set_object_arg(G_OBJECT(element), s.property.c_str(), s.value.c_str());
}

// g_object_get returns a copy of the string that the caller must free. A null string reads as
// empty.
std::string stringProperty(GstElement* element, const char* name)
{
    gchar* value = nullptr;
    g_object_get(element, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

struct Geometry {
    int32_t width, height;
    int extraStride; // bytes added to the packed line through a video meta; 0: GStreamer's stride
};

TEST(GstElements, FramesEqualPrismendFramesForEveryFormat)
{
    // 333 pixels: GStreamer pads GRAY8, GRAY16 and BGR lines to 4 bytes; 64: packed lines.
    const Geometry geometries[] = {{333, 21, 0}, {64, 16, 0}, {41, 9, 24}};
    for (const FilterCase& filter : filterCases)
        for (const FormatCase& format : formatCases())
            for (const Geometry& g : geometries) {
                SCOPED_TRACE(describe(filter) + " " + format.gstFormat + " " + std::to_string(g.width) + "x" +
                             std::to_string(g.height) + " stride +" + std::to_string(g.extraStride));
                Harness harness(filter.element, capsText(format.gstFormat, g.width, g.height));
                applySettings(harness.element(), filter.settings);
                // Two frames: the second through the packed copies that the first made.
                for (uint32_t seed : {1u, 2u}) {
                    const Frame source = patternFrame(format.format, g.width, g.height, seed);
                    // With 24 extra bytes a GRAY8 line of 41 pixels has a stride of 41 + 24 = 65.
                    // A 0 is passed on as it is and leaves the stride to GStreamer's default.
                    const int stride = g.extraStride ? int(source.lineBytes()) + g.extraStride : 0;
                    const Frame through = harness.push(source, format.gstFormat, stride);
                    const Frame expected = prismendFrame(filter, source);
                    // An element that refused the frame gives no pixels, so the size check ends
                    // the test before the contents are compared.
                    ASSERT_EQ(through.pixels.size(), expected.pixels.size());
                    EXPECT_TRUE(through.pixels == expected.pixels) << "frame " << seed;
                }
            }
}

// The first comparison shows that 0.3 was in effect, so the second can only hold if the later
// write reached the running element. Caps and state stay as they are between the two pushes.
TEST(GstElements, ValueWrittenWhilePlayingReachesTheNextFrame)
{
    FilterCase before{"prismendvignetting", "Vignetting", {{"amount", "Amount", "0.3"}}};
    FilterCase after{"prismendvignetting", "Vignetting", {{"amount", "Amount", "0.9"}}};
    Harness harness(before.element, capsText("BGR", 120, 80));
    applySettings(harness.element(), before.settings);
    const Frame source = patternFrame(PixelFormat::RGB24, 120, 80, 3);
    EXPECT_TRUE(harness.push(source, "BGR").pixels == prismendFrame(before, source).pixels);
    applySettings(harness.element(), after.settings);
    EXPECT_TRUE(harness.push(source, "BGR").pixels == prismendFrame(after, source).pixels);
}

TEST(GstElements, CapsOfferOnlyTheFormatsTheModuleTakes)
{
    initGstreamer();
    const char* taken[] = {"GRAY8", "GRAY16_LE", "BGR", "BGRx", "BGRA"};
    // Besides YUV formats these are near relatives of the accepted ones: the same channels in
    // another order, and 16-bit grey with the other byte order.
    const char* refused[] = {"I420", "NV12", "RGB", "RGBx", "RGBA", "ARGB", "GRAY16_BE", "YUY2"};
    for (const char* element : {"prismendperspectivedistortion", "prismendvignetting"}) {
        GstElementFactory* factory = gst_element_factory_find(element);
        ASSERT_NE(factory, nullptr) << element;
        // The list belongs to the factory and covers the templates of both directions, so input
        // and output caps are held to the same formats.
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
            GstCaps* templateCaps = gst_static_pad_template_get_caps(static_cast<GstStaticPadTemplate*>(t->data));
            for (const char* format : taken) {
                GstCaps* caps = gst_caps_from_string(capsText(format, 333, 21).c_str());
                EXPECT_TRUE(gst_caps_can_intersect(templateCaps, caps)) << element << " " << format;
                gst_caps_unref(caps);
            }
            for (const char* format : refused) {
                GstCaps* caps = gst_caps_from_string(capsText(format, 333, 21).c_str());
                EXPECT_FALSE(gst_caps_can_intersect(templateCaps, caps)) << element << " " << format;
                gst_caps_unref(caps);
            }
            gst_caps_unref(templateCaps);
        }
        gst_object_unref(factory);

        // The templates only declare what is taken; this pushes a real I420 buffer to see it
        // refused. Its size is 64 x 16 luma bytes plus two quarter-size chroma planes: 1024 + 256
        // + 256 = 1536.
        Harness harness(element, capsText("I420", 64, 16));
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64 * 16 * 3 / 2, nullptr);
        EXPECT_EQ(gst_harness_push(harness.harness, buffer), GST_FLOW_NOT_NEGOTIATED) << element;
    }
}

// prismend's list: each main parameter's kind, value and range, under its filter.
struct ListedParameter {
    std::string filter, name, kind;
    // A double holds every 32-bit integer exactly, so one type serves both kinds; the test narrows
    // the numbers again before comparing.
    double value, minimum, maximum;
};

std::vector<ListedParameter> prismendParameters()
{
    const ProgramResult result = runPrismend({"list", "--params"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<ListedParameter> parameters;
    std::istringstream lines(result.out);
    // A heading starts without indentation. The word in closing parentheses is taken as the
    // filter's name if there is one, otherwise the whole line.
    const std::regex header(R"(^(\S.*?)(?: \((\w+)\))?$)");
    // NAME KIND VALUE MIN to MAX, then the parameter's meaning
    const std::regex row(R"(^  (.+?)  +(long|float)  +(\S+)  +(\S+) to (\S+)(?:  .*)?$)");
    std::string line, filter;
    std::smatch m;
    while (std::getline(lines, line)) {
        // A row starts with two spaces and a heading with none, so no line matches both. The name
        // ends at a run of two or more spaces before the kind, which keeps "Inner Offset" whole.
        // Other lines are skipped, and a row belongs to the last heading read.
        if (std::regex_match(line, m, row))
            parameters.push_back({filter, m[1], m[2], std::stod(m[3]), std::stod(m[4]), std::stod(m[5])});
        else if (std::regex_match(line, m, header))
            filter = m[2].matched ? m[2].str() : m[1].str();
    }
    return parameters;
}

TEST(GstElements, PropertiesHaveTheRangesAndDefaultsPrismendLists)
{
    initGstreamer();
    const std::map<std::string, std::string> propertyNames = {
        {"Strength", "strength"}, {"XOffset", "x-offset"},         {"YOffset", "y-offset"},
        {"Amount", "amount"},     {"Power", "power"},              {"Inner Offset", "inner-offset"},
        {"Outer Offset", "outer-offset"},
    };
    const std::vector<ListedParameter> listed = prismendParameters();
    // One for each name in the map above. Without this check an empty or unparsed list would pass,
    // as the loops would have nothing to compare.
    ASSERT_EQ(listed.size(), 7u);
    std::map<std::string, size_t> parametersPerElement;
    for (const ListedParameter& p : listed) {
        SCOPED_TRACE(p.filter + " " + p.name);
        // The element's name is "prismend" and the filter's name in lower case: "Vignetting" gives
        // "prismendvignetting".
        std::string element = "prismend";
        for (char c : p.filter)
            element.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        ++parametersPerElement[element];
        GstElement* instance = gst_element_factory_make(element.c_str(), nullptr);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(propertyNames.count(p.name));
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(instance), propertyNames.at(p.name).c_str());
        ASSERT_NE(spec, nullptr);
        // Masked first, so that all the wanted flags must be set while others may be present.
        EXPECT_EQ(spec->flags & (GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING | G_PARAM_READWRITE),
                  GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING | G_PARAM_READWRITE);
        if (p.kind == "long") {
            ASSERT_TRUE(G_IS_PARAM_SPEC_INT(spec));
            const GParamSpecInt* range = G_PARAM_SPEC_INT(spec);
            EXPECT_EQ(range->minimum, int(p.minimum));
            EXPECT_EQ(range->maximum, int(p.maximum));
            EXPECT_EQ(range->default_value, int(p.value));
        } else {
            ASSERT_TRUE(G_IS_PARAM_SPEC_FLOAT(spec));
            const GParamSpecFloat* range = G_PARAM_SPEC_FLOAT(spec);
            // The listed number was parsed as a double, and 0.1 as a double differs from 0.1f;
            // narrowing it first makes the exact comparison fair.
            EXPECT_EQ(range->minimum, float(p.minimum));
            EXPECT_EQ(range->maximum, float(p.maximum));
            EXPECT_EQ(range->default_value, float(p.value));
        }
        gst_object_unref(instance);
    }
    // The loop above finds a property for each listed parameter; this one finds surplus ones.
    // Controllable properties must equal the listed parameters in number, so "settings" and
    // "settings-file" may not be controllable.
    for (const auto& [element, count] : parametersPerElement) {
        GstElement* instance = gst_element_factory_make(element.c_str(), nullptr);
        guint n = 0;
        GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(instance), &n);
        size_t controllable = 0;
        for (guint i = 0; i < n; ++i)
            controllable += (specs[i]->flags & GST_PARAM_CONTROLLABLE) != 0;
        EXPECT_EQ(controllable, count) << element;
        // Only the array is the caller's; the specs in it belong to the class.
        g_free(specs);
        gst_object_unref(instance);
    }
}

// The settings text prismend writes for these values, which the module may clamp or move.
std::string prismendSettings(const std::string& filter, const std::vector<std::string>& values)
{
    std::vector<std::string> arguments = {"settings", filter};
    for (const std::string& v : values)
        arguments.insert(arguments.end(), {"-s", v});
    const ProgramResult result = runPrismend(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

TEST(GstElements, ValuesReadBackAsTheModuleKeepsThem)
{
    initGstreamer();
    // Inner + Outer Offset stay at most 0.95: the second write moves the first.
    const std::string expected = prismendSettings("Vignetting", {"Inner Offset=0.9", "Outer Offset=0.9"});
    // The parameter names stay empty because applySettings reads only property and value.
    const std::vector<Setting> writes = {{"inner-offset", "", "0.9"}, {"outer-offset", "", "0.9"}};

    GstElement* stopped = gst_element_factory_make("prismendvignetting", nullptr);
    applySettings(stopped, writes);
    EXPECT_EQ(stringProperty(stopped, "settings"), expected) << "stopped";
    gfloat inner = 0;
    g_object_get(stopped, "inner-offset", &inner, nullptr);
    // Writing 0.9 to the outer offset leaves the inner one about 0.95 - 0.9 = 0.05, so the
    // property must no longer show the 0.9 written to it.
    EXPECT_LT(inner, 0.9f);
    gst_object_unref(stopped);

    // The harness has the element playing with caps set, unlike the stopped one above; both must
    // give the same text.
    Harness playing("prismendvignetting", capsText("GRAY8", 64, 16));
    applySettings(playing.element(), writes);
    EXPECT_EQ(stringProperty(playing.element(), "settings"), expected) << "playing";
}

TEST(GstElements, SettingsAndSettingsFileRestoreTheFiltersSettings)
{
    initGstreamer();
    const std::string text = prismendSettings("PerspectiveDistortion", {"Strength=-20", "YOffset=0.25"});
    TemporaryFolder folder;
    const fs::path file = folder.path() / "lens.txt";
    // Binary mode keeps the bytes as prismend wrote them. The temporary stream closes at the end
    // of the statement, so the file is complete before an element reads it.
    std::ofstream(file, std::ios::binary) << text;

    for (const char* property : {"settings", "settings-file"}) {
        SCOPED_TRACE(property);
        GstElement* element = gst_element_factory_make("prismendperspectivedistortion", nullptr);
        const std::string value = std::string(property) == "settings" ? text : file.string();
        g_object_set(element, property, value.c_str(), nullptr);
        gint strength = 0;
        gfloat yOffset = 0;
        g_object_get(element, "strength", &strength, "y-offset", &yOffset, nullptr);
        EXPECT_EQ(strength, -20);
        // 0.25 is exact in binary, so plain equality holds.
        EXPECT_EQ(yOffset, 0.25f);
        EXPECT_EQ(stringProperty(element, "settings"), text);
        gst_object_unref(element);
    }
}

// Runs the pipeline to its end; the error message, or empty at end of stream.
std::string runPipeline(const std::string& description)
{
    initGstreamer();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        ADD_FAILURE() << description << ": " << (error ? error->message : "");
        g_clear_error(&error);
        return "no pipeline";
    }
    // The result is not looked at here: an element that fails to start posts an error on the bus,
    // which the wait below picks up.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits without a time limit, so the description must lead to an error or to the end of the
    // stream.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    std::string text;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        text = failure->message;
        g_error_free(failure);
    }
    gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return text;
}

TEST(GstElements, SettingsThatCannotBeRestoredStopThePipelineWithTheReason)
{
    TemporaryFolder folder;
    const fs::path foreign = folder.path() / "foreign.txt";
    std::ofstream(foreign, std::ios::binary) << prismendSettings("Vignetting", {"Amount=0.7"});
    const fs::path missing = folder.path() / "missing.txt";

    // num-buffers makes the source end by itself; without it a pipeline that works would never
    // leave runPipeline.
    const std::string source = "videotestsrc num-buffers=2 ! video/x-raw,format=BGR,width=64,height=16 ! ";
    EXPECT_NE(runPipeline(source + "prismendperspectivedistortion settings-file=" + missing.string() + " ! fakesink")
                  .find(missing.string()),
              std::string::npos);
    EXPECT_NE(runPipeline(source + "prismendperspectivedistortion settings-file=" + foreign.string() + " ! fakesink")
                  .find("holds no settings of"),
              std::string::npos);
    // The same file restores cleanly into the filter it was written for, so the refusal above is
    // due to the filter and not to the file.
    EXPECT_EQ(runPipeline(source + "prismendvignetting settings-file=" + foreign.string() + " ! fakesink"), "");
}

} // namespace
} // namespace gsttest
