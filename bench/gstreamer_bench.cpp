// The GStreamer elements in pipelines from memory (videotestsrc, not live, a solid
// colour) to fakesink without sync, at 1080p and 4K in BGRx: beside the same pipeline
// with GStreamer's OpenCV cameraundistort given a barrel correction of like size, and
// beside the bare pipeline, whose time per frame is the pipeline's own floor; and the
// module's transform of the same frames without GStreamer, which the element adds to it.
#include "bench/ratio_reporter.h"
#include "host/ombrel/frame_buffer.h"
#include "host/session/module_host.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Measures whole pipeline runs and, beside them, the module's filters called directly on as many
// frames. main crosses the sizes with the rows, each row giving the text of the element to put
// between source and sink, and runPipeline plays the resulting description to its end once per
// iteration. moduleFrames does the same number of transforms per iteration, so the times can be
// added and divided as they stand. Results are found again by benchmark name.
struct Size {
    int width, height, frames;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
// One iteration handles this many frames, so the start and stop of a pipeline are spread over 240
// or 90 of them. The registered benchmarks keep references to these entries, which must therefore
// live until the run is over.
const Size sizes[] = {{1920, 1080, 240}, {3840, 2160, 90}};

// OpenCV's camera model: focal length of the frame width, centre in the middle, radial k1.
std::string undistortSettings(const Size& size)
{
    // For 1920 x 1080 the matrix reads 1920., 0., 960., 0., 1920., 540., 0., 0., 1.; the literal
    // dot after each %d turns the whole numbers into real ones. The text goes between double
    // quotes in a pipeline description, so it must hold none itself.
    char text[512];
    std::snprintf(text, sizeof text,
                  "%%YAML:1.0\ncameraMatrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
                  "   data: [ %d., 0., %d., 0., %d., %d., 0., 0., 1. ]\n"
                  "distCoeffs: !!opencv-matrix\n   rows: 5\n   cols: 1\n   dt: d\n"
                  "   data: [ -0.2, 0., 0., 0., 0. ]\n",
                  size.width, size.width / 2, size.width, size.height / 2);
    return text;
}

void runPipeline(benchmark::State& state, const Size& size, const std::string& filter)
{
    // A filter brings its own trailing exclamation mark, the link to fakesink; an empty one leaves
    // the source's caps linked straight to the sink. num-buffers makes the source end the stream
    // by itself, which the wait below relies on.
    const std::string description = "videotestsrc is-live=false pattern=solid-color num-buffers=" +
        std::to_string(size.frames) + " ! video/x-raw,format=BGRx,width=" + std::to_string(size.width) +
        ",height=" + std::to_string(size.height) + ",framerate=30/1 ! " + filter + " fakesink sync=false";
    for (auto _ : state) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        // SkipWithError does not leave the function, so the return is needed to keep the rest of
        // the body from running without a pipeline.
        if (!pipeline) {
            state.SkipWithError(error ? error->message : "no pipeline");
            g_clear_error(&error);
            return;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        // Waits without a time limit for the end of the stream or an error and drops other
        // messages, so there is a message to read afterwards.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                         GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        // Read before the unref below, which may free the message.
        const bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        gst_message_unref(message);
        gst_object_unref(bus);
        // An element has to be back in the NULL state before its last reference goes; the change
        // also stops the streaming threads.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        // Checked only after the teardown, so that a failed run releases its pipeline too.
        if (failed) {
            state.SkipWithError(("the pipeline failed: " + description).c_str());
            return;
        }
    }
    // kIsRate divides by the measured time: 240 frames in each of 5 iterations over 2 s give 600
    // fps.
    state.counters["fps"] =
        benchmark::Counter(double(size.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The module's filter on the frames of a pipeline run, without GStreamer: the element's
// own cost is what its pipeline takes beyond this and the bare pipeline.
void moduleFrames(benchmark::State& state, const Size& size, const char* identifier, const char* parameter,
                  const char* value, bool inPlace)
{
    // Made on the first call and shared by all later ones; only the sessions are opened anew.
    static prismend::ModuleHost host(PRISMEND_GST_PLUGIN_DIR "/Prismend.so", "");
    std::unique_ptr<prismend::FilterSession> session = host.open(host.find(identifier));
    // The value must match the one in rows for the same filter, or the last ratio in main compares
    // different work.
    session->set(session->find(parameter), value);
    const prismend::FrameTypes types = session->negotiate(prismend::PixelFormat::RGB32, size.width, size.height);
    ombrel::HostFrameBuffer source(types.input.subtype, size.width, size.height, size_t(types.input.bufferSize));
    ombrel::HostFrameBuffer destination(types.output.subtype, size.width, size.height,
                                        size_t(types.output.bufferSize));
    std::fill(source.bytes().begin(), source.bytes().end(), uint8_t(0x80));
    // In place, source is both input and output and is not filled again between frames.
    for (auto _ : state)
        for (int frame = 0; frame < size.frames; ++frame)
            session->transform(source, inPlace ? source : destination);
    state.counters["fps"] =
        benchmark::Counter(double(size.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// filter is a plain function pointer, so the lambdas below cannot capture, and what they need
// comes in through Size. The text must end with an exclamation mark unless it is empty.
struct Row {
    const char* name;
    std::string (*filter)(const Size&);
};
const Row rows[] = {
    {"bare", [](const Size&) { return std::string(); }},
    {"prismendperspectivedistortion",
     [](const Size&) { return std::string("prismendperspectivedistortion strength=-40 !"); }},
    {"cameraundistort", [](const Size& s) { return "cameraundistort settings=\"" + undistortSettings(s) + "\" !"; }},
    {"prismendvignetting", [](const Size&) { return std::string("prismendvignetting amount=0.8 !"); }},
};

// main composes the same string again to look up the results, so the two must change together.
std::string benchName(const Row& row, const Size& size) { return std::string("Pipeline_") + row.name + "/" + size.name(); }

} // namespace

int main(int argc, char** argv)
{
    // Both variables have to be set before gst_init, which reads them when it looks for plugins.
    // The separate registry file keeps this scan apart from the user's plugin cache.
    g_setenv("GST_PLUGIN_PATH", PRISMEND_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", PRISMEND_GST_PLUGIN_DIR "/../gstreamer_bench.registry", TRUE);
    // Takes GStreamer's own options out of argv before the benchmark library parses the rest.
    gst_init(&argc, &argv);
    // Real time is needed because frames flow on GStreamer's streaming threads, whose work the
    // main thread's CPU time would miss.
    const auto settle = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2)->Repetitions(3)->ReportAggregatesOnly(true);
    };
    for (const Size& size : sizes) {
        for (const Row& row : rows)
            settle(benchmark::RegisterBenchmark(benchName(row, size).c_str(), [&size, &row](benchmark::State& state) {
                runPipeline(state, size, row.filter(size));
            }));
        settle(benchmark::RegisterBenchmark(("Module_PerspectiveDistortion/" + size.name()).c_str(),
                                            [&size](benchmark::State& state) {
                                                moduleFrames(state, size, "PerspectiveDistortion", "Strength", "-40",
                                                             false);
                                            }));
        settle(benchmark::RegisterBenchmark(("Module_Vignetting/" + size.name()).c_str(),
                                            [&size](benchmark::State& state) {
                                                // Vignetting runs in place; the perspective filter
                                                // above gets a separate destination, since a remap
                                                // could otherwise read pixels it has already
                                                // overwritten.
                                                moduleFrames(state, size, "Vignetting", "Amount", "0.8", true);
                                            }));
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime per frame, ratios from this run:\n");
    for (const Size& size : sizes) {
        const auto name = [&](const char* row) { return std::string("Pipeline_") + row + "/" + size.name(); };
        // Above 1 the module's element is the faster one; the lines against bare put the element
        // first, so there lower is better.
        std::printf("  %s: cameraundistort / prismendperspectivedistortion %.2f (goal >= 1.5 at 4K)\n",
                    size.name().c_str(), ratio(reporter, name("cameraundistort"), name("prismendperspectivedistortion")));
        const double bare = reporter.of(name("bare"));
        const std::pair<const char*, const char*> pairs[] = {{"prismendperspectivedistortion", "PerspectiveDistortion"},
                                                             {"prismendvignetting", "Vignetting"}};
        for (const auto& [ours, filter] : pairs) {
            std::printf("  %s: %s / bare %.2f (goal <= 1.3)\n", size.name().c_str(), ours,
                        ratio(reporter, name(ours), name("bare")));
            // Above 1: the pipeline takes more than the bare one and the module's frames together.
            const double module = reporter.of(std::string("Module_") + filter + "/" + size.name());
            // With bare at 100 ms, the module's frames at 50 ms and the pipeline at 165 ms this
            // prints 1.10, a tenth more than the parts together.
            if (bare > 0 && module > 0)
                std::printf("  %s: %s / (bare + the module's frames alone) %.2f\n", size.name().c_str(), ours,
                            reporter.of(name(ours)) / (bare + module));
        }
    }
    return 0;
}
