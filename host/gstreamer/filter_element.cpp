#include "host/gstreamer/filter_element.h"

#include "host/gstreamer/element_state.h"
#include "host/gstreamer/video_formats.h"

#include <gst/video/gstvideofilter.h>

#include <fstream>
#include <sstream>

GST_DEBUG_CATEGORY_EXTERN(prismend_debug);
#define GST_CAT_DEFAULT prismend_debug

namespace prismend::gst {

namespace {

struct ClassData {
    LoadedModule* module;
    const FilterClass* filter;
};

struct PrismendElement {
    GstVideoFilter parent;
    ElementState* state;
};

struct PrismendElementClass {
    GstVideoFilterClass parent;
    LoadedModule* module;
    const FilterClass* filter;
};

enum ExtraProperty : guint { settingsProperty = 1, settingsFileProperty = 2, firstParameterProperty = 3 };

GstVideoFilterClass* parentClass = nullptr;

PrismendElement* elementOf(gpointer object) { return reinterpret_cast<PrismendElement*>(object); }
const PrismendElementClass* classOf(gpointer object)
{
    return reinterpret_cast<const PrismendElementClass*>(G_OBJECT_GET_CLASS(object));
}

std::string settingsFileName(GObject* object)
{
    const gchar* name = static_cast<const gchar*>(g_object_get_data(object, "prismend-settings-file"));
    return name ? name : "";
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the settings file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read the settings file " + path);
    return text.str();
}

// Settings that cannot be restored keep the element from starting: a pipeline would
// otherwise run with other settings than the user gave.
template <typename ReadText>
void restoreSettings(GObject* object, ReadText readText, const std::string& origin)
{
    ElementState& state = *elementOf(object)->state;
    try {
        state.setSettings(readText(), origin);
    } catch (const std::exception& error) {
        GST_WARNING_OBJECT(object, "%s", error.what());
        state.setSettingsFailure(error.what());
    }
}

// The parameter of a property id; null, with GObject's warning, for an id of none.
const PropertySpec* parameterOf(GObject* object, guint id, GParamSpec* spec)
{
    const FilterClass& filter = *classOf(object)->filter;
    const size_t index = id - firstParameterProperty;
    if (id >= firstParameterProperty && index < filter.properties.size())
        return &filter.properties[index];
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return nullptr;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    if (id == settingsProperty) {
        const gchar* text = g_value_get_string(value);
        restoreSettings(object, [text] { return std::string(text ? text : ""); }, "the settings property");
        return;
    }
    if (id == settingsFileProperty) {
        const gchar* path = g_value_get_string(value);
        g_object_set_data_full(object, "prismend-settings-file", g_strdup(path), g_free);
        if (path)
            restoreSettings(object, [path] { return readTextFile(path); }, path);
        return;
    }
    const PropertySpec* property = parameterOf(object, id, spec);
    if (!property)
        return;
    const double number =
        property->kind == Tarnix::PK_LONG ? double(g_value_get_int(value)) : double(g_value_get_float(value));
    try {
        elementOf(object)->state->setValue(*property, number);
    } catch (const std::exception& error) {
        GST_WARNING_OBJECT(object, "%s", error.what());
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    ElementState& state = *elementOf(object)->state;
    try {
        if (id == settingsProperty) {
            g_value_set_string(value, state.settings().c_str());
            return;
        }
        if (id == settingsFileProperty) {
            const std::string name = settingsFileName(object);
            g_value_set_string(value, name.empty() ? nullptr : name.c_str());
            return;
        }
        const PropertySpec* property = parameterOf(object, id, spec);
        if (!property)
            return;
        const double number = state.value(*property);
        if (property->kind == Tarnix::PK_LONG)
            g_value_set_int(value, gint(number));
        else
            g_value_set_float(value, gfloat(number));
    } catch (const std::exception& error) {
        GST_WARNING_OBJECT(object, "%s", error.what());
    }
}

void finalize(GObject* object)
{
    delete elementOf(object)->state;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

gboolean start(GstBaseTransform* transform)
{
    try {
        elementOf(transform)->state->start();
        return TRUE;
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(transform, LIBRARY, SETTINGS, ("%s", error.what()), (nullptr));
        return FALSE;
    }
}

gboolean stop(GstBaseTransform* transform)
{
    elementOf(transform)->state->stop();
    return TRUE;
}

gboolean setInfo(GstVideoFilter* video, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out)
{
    const std::optional<PixelFormat> format = pixelFormatOf(GST_VIDEO_INFO_FORMAT(in));
    if (!format || GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_INFO_FORMAT(out) ||
        GST_VIDEO_INFO_WIDTH(in) != GST_VIDEO_INFO_WIDTH(out) ||
        GST_VIDEO_INFO_HEIGHT(in) != GST_VIDEO_INFO_HEIGHT(out))
        return FALSE;
    try {
        elementOf(video)->state->negotiate(*format, GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in));
        return TRUE;
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(video, CORE, NEGOTIATION, ("%s", error.what()), (nullptr));
        return FALSE;
    }
}

// A failure drops the frame (it may be half written) and ends the stream with an error.
GstFlowReturn frameFailed(GstVideoFilter* video, const std::exception& error)
{
    GST_ELEMENT_ERROR(video, STREAM, FAILED, ("%s", error.what()), (nullptr));
    return GST_FLOW_ERROR;
}

GstFlowReturn transformFrame(GstVideoFilter* video, GstVideoFrame* in, GstVideoFrame* out)
{
    try {
        elementOf(video)->state->transform(*in, *out);
        return GST_FLOW_OK;
    } catch (const std::exception& error) {
        return frameFailed(video, error);
    }
}

GstFlowReturn transformFrameInPlace(GstVideoFilter* video, GstVideoFrame* frame)
{
    try {
        elementOf(video)->state->transformInPlace(*frame);
        return GST_FLOW_OK;
    } catch (const std::exception& error) {
        return frameFailed(video, error);
    }
}

GParamSpec* parameterSpec(const PropertySpec& property)
{
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE |
                                   GST_PARAM_MUTABLE_PLAYING);
    const char* name = property.name.c_str();
    const char* nick = property.englishName.c_str();
    const char* blurb = property.label.c_str();
    if (property.kind == Tarnix::PK_LONG)
        return g_param_spec_int(name, nick, blurb, gint(property.minimum), gint(property.maximum),
                                gint(property.defaultValue), flags);
    return g_param_spec_float(name, nick, blurb, gfloat(property.minimum), gfloat(property.maximum),
                              gfloat(property.defaultValue), flags);
}

void classInit(gpointer klass, gpointer data)
{
    const ClassData& classData = *static_cast<const ClassData*>(data);
    const FilterClass& filter = *classData.filter;
    auto* own = static_cast<PrismendElementClass*>(klass);
    own->module = classData.module;
    own->filter = &filter;
    parentClass = static_cast<GstVideoFilterClass*>(g_type_class_peek_parent(klass));

    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;

    const auto textFlags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        objectClass, settingsProperty,
        g_param_spec_string("settings", "Settings", "The filter's settings text (as prismend settings writes it)",
                            filter.defaultSettings.c_str(), textFlags));
    g_object_class_install_property(
        objectClass, settingsFileProperty,
        g_param_spec_string("settings-file", "Settings file", "A file of settings text to restore", nullptr,
                            textFlags));
    for (size_t i = 0; i < filter.properties.size(); ++i)
        g_object_class_install_property(objectClass, guint(firstParameterProperty + i),
                                        parameterSpec(filter.properties[i]));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    const std::string longName = "Prismend " + filter.entry->englishName;
    const std::string description = "The module's " + filter.identifier + " filter on raw video (" +
        filter.entry->label + ")";
    gst_element_class_set_metadata(elementClass, longName.c_str(), "Filter/Effect/Video", description.c_str(),
                                   "Prismend");
    for (GstPadDirection direction : {GST_PAD_SINK, GST_PAD_SRC}) {
        GstCaps* caps = capsOf(filter.formats);
        gst_element_class_add_pad_template(
            elementClass, gst_pad_template_new(direction == GST_PAD_SINK ? "sink" : "src", direction,
                                               GST_PAD_ALWAYS, caps));
        gst_caps_unref(caps);
    }

    GstBaseTransformClass* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->start = start;
    transformClass->stop = stop;
    GstVideoFilterClass* videoClass = GST_VIDEO_FILTER_CLASS(klass);
    videoClass->set_info = setInfo;
    if (filter.inPlace)
        videoClass->transform_frame_ip = transformFrameInPlace;
    else
        videoClass->transform_frame = transformFrame;
}

void instanceInit(GTypeInstance* instance, gpointer klass)
{
    const auto* own = static_cast<const PrismendElementClass*>(klass);
    elementOf(instance)->state = new ElementState(*own->module, *own->filter);
    if (own->filter->inPlace)
        gst_base_transform_set_in_place(GST_BASE_TRANSFORM(instance), TRUE);
}

} // namespace

bool registerFilterElement(GstPlugin* plugin, LoadedModule& module, const FilterClass& filter)
{
    GTypeInfo info{};
    info.class_size = sizeof(PrismendElementClass);
    info.class_init = classInit;
    info.class_data = new ClassData{&module, &filter}; // lives with the type, as long as the process
    info.instance_size = sizeof(PrismendElement);
    info.instance_init = instanceInit;
    const GType type = g_type_register_static(GST_TYPE_VIDEO_FILTER, filter.typeName.c_str(), &info, GTypeFlags(0));
    return type != 0 && gst_element_register(plugin, filter.elementName.c_str(), GST_RANK_NONE, type);
}

} // namespace prismend::gst
