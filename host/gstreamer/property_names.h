// Names of GStreamer's kind for the module's English names: "XOffset" becomes
// "x-offset", "Inner Offset" "inner-offset", "PerspectiveDistortion" the element name
// "prismendperspectivedistortion".
#pragma once

#include <string>
#include <string_view>

namespace prismend::gst {

// Lower case, words joined by dashes; words split at blanks and other signs, and at
// capitals that begin a word ("XOffset": X, Offset).
std::string propertyName(std::string_view englishName);

// "prismend" and the identifier in lower case, letters and digits only.
std::string elementName(std::string_view identifier);

// "GstPrismend" and the identifier's letters and digits.
std::string typeName(std::string_view identifier);

} // namespace prismend::gst
