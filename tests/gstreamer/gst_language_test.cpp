// Under German names the elements and properties keep their English-derived names;
// the blurbs and the description follow the module's language.
#include "gst_test_support.h"

#include <map>

namespace gsttest {
namespace {

// Walks a table of element, property and expected German blurb, makes an instance of each element
// and reads the blurbs from its class. The lookups use the English-derived names, so a translated
// name fails before its blurb is compared. Nothing here selects the language, so it has to come
// from the surroundings of the run. The last step searches one factory's description for a German
// word.
TEST(GstLanguage, NamesAreEnglishAndBlurbsFollowTheModulesLanguage)
{
    initGstreamer();
    const std::map<std::string, std::map<std::string, std::string>> blurbs = {
        {"prismendperspectivedistortion",
         {{"strength", "Stärke"}, {"x-offset", "Verschiebung X"}, {"y-offset", "Verschiebung Y"}}},
        {"prismendvignetting",
         {{"amount", "Stärke"}, {"power", "Steigung"}, {"inner-offset", "Innerer Abstand"},
          {"outer-offset", "Äußerer Abstand"}}},
    };
    for (const auto& [element, properties] : blurbs) {
        GstElement* instance = gst_element_factory_make(element.c_str(), nullptr);
        ASSERT_NE(instance, nullptr) << element;
        for (const auto& [property, blurb] : properties) {
            // The class owns the spec, so unlike the instance it is not released.
            GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(instance), property.c_str());
            ASSERT_NE(spec, nullptr) << element << " " << property;
            EXPECT_EQ(g_param_spec_get_blurb(spec), blurb) << element << " " << property;
        }
        gst_object_unref(instance);
    }
    GstElementFactory* factory = gst_element_factory_find("prismendvignetting");
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(std::string(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION))
                  .find("Vignettierung"),
              std::string::npos);
    gst_object_unref(factory);
}

} // namespace
} // namespace gsttest
