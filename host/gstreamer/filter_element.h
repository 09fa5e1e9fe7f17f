// The element type of one filter: a GstVideoFilter whose properties are the filter's
// parameters, "settings" and "settings-file".
#pragma once

#include "host/gstreamer/filter_classes.h"

#include <gst/gst.h>

namespace prismend::gst {

// Registers the element of `filter` with the plug-in; both live as long as the process.
bool registerFilterElement(GstPlugin* plugin, LoadedModule& module, const FilterClass& filter);

} // namespace prismend::gst
