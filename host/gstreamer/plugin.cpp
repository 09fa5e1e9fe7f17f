// The plug-in: at load it opens the module beside its own file and registers an element
// for each filter the module lists. Without the module, or with no filter it can
// offer, it says why and registers nothing.
#include "host/gstreamer/filter_classes.h"
#include "host/gstreamer/filter_element.h"
#include "host/session/notices.h"

#include <gst/gst.h>

#include <filesystem>

GST_DEBUG_CATEGORY(prismend_debug);
#define GST_CAT_DEFAULT prismend_debug

namespace {

constexpr const char* moduleFile = PRISMEND_MODULE_FILE;

void complain(const std::string& text)
{
    GST_ERROR("%s", text.c_str());
    g_printerr("prismend plug-in: %s\n", text.c_str());
}

gboolean pluginInit(GstPlugin* plugin)
{
    GST_DEBUG_CATEGORY_INIT(prismend_debug, "prismend", 0, "Prismend filters");
    prismend::setNoticeSink([](prismend::NoticeKind kind, const std::string& text) {
        if (kind == prismend::NoticeKind::warning)
            GST_WARNING("%s", text.c_str());
        else
            GST_INFO("%s", text.c_str());
    });

    const gchar* pluginFile = gst_plugin_get_filename(plugin);
    const std::filesystem::path folder = std::filesystem::path(pluginFile ? pluginFile : "").parent_path();
    const std::string modulePath = (folder / moduleFile).string();
    // The registry loads the plug-in again when the module beside it appears or changes.
    const gchar* paths[] = {folder.c_str(), nullptr};
    const gchar* names[] = {moduleFile, nullptr};
    gst_plugin_add_dependency(plugin, nullptr, paths, names, GST_PLUGIN_DEPENDENCY_FLAG_FILE_NAME_IS_SUFFIX);

    // Lives as long as the process, as its element types do.
    static prismend::gst::LoadedModule* module = nullptr;
    try {
        module = new prismend::gst::LoadedModule(modulePath);
    } catch (const std::exception& error) {
        complain(std::string(error.what()) + "; no elements");
        return TRUE;
    }
    for (const std::string& reason : module->skipped())
        complain("no element for " + reason);
    if (module->classes().empty())
        complain("the module " + modulePath + " lists no filter the plug-in can offer; no elements");
    for (const auto& filter : module->classes())
        if (!prismend::gst::registerFilterElement(plugin, *module, *filter))
            complain("cannot register the element " + filter->elementName);
    return TRUE;
}

} // namespace

#define PACKAGE "prismend"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, prismend,
                  "Prismend's filters (lens distortion, vignetting) on raw video", pluginInit, "1.0", "Proprietary",
                  "Prismend", "Prismend")
