// The plug-in in a folder without the module: loaded, it says why it has no elements.
#include "gst_test_support.h"

#include <fstream>

namespace gsttest {
namespace {

// Copies the plug-in alone into a fresh folder, loads it from there by path and checks that
// loading succeeds, that the printed text names the module path and that no feature is registered.
// The text is kept at namespace scope because GLib takes a plain function pointer as handler,
// which a capturing lambda cannot become.
std::string printed;

TEST(GstPluginWithoutModule, LoadsWithAMessageAndNoElements)
{
    TemporaryFolder folder;
    const fs::path plugin = folder.path() / fs::path(PRISMEND_GST_PLUGIN_FILE).filename();
    fs::copy_file(PRISMEND_GST_PLUGIN_FILE, plugin);

    initGstreamer();
    g_set_printerr_handler([](const gchar* text) { printed += text; });
    GError* error = nullptr;
    GstPlugin* loaded = gst_plugin_load_file(plugin.c_str(), &error);
    g_set_printerr_handler(nullptr);
    ASSERT_NE(loaded, nullptr) << (error ? error->message : "");

    EXPECT_NE(printed.find("cannot load the module " + (folder.path() / "Prismend.so").string()), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("no elements"), std::string::npos) << printed;
    GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "prismend");
    // A null GList is the empty list, and freeing it is valid.
    EXPECT_EQ(features, nullptr);
    gst_plugin_feature_list_free(features);
    EXPECT_EQ(gst_element_factory_find("prismendvignetting"), nullptr);
    gst_object_unref(loaded);
}

} // namespace
} // namespace gsttest
