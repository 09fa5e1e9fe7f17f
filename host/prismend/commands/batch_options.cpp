/*
 * Binds a command's batch options to a BatchOptions owned by the caller; CLI11 writes into it
 * while parsing, so it must live until then.
 */
#include "host/prismend/commands/batch_options.h"

#include "host/pictures/output_formats.h"

namespace prismend {

void addBatchOptions(CLI::App* command, BatchOptions& options)
{
    // Fails the build if the header's literal 90 and defaultJpegQuality drift apart.
    static_assert(BatchOptions().jpegQuality == defaultJpegQuality);
    command->add_option("--quality", options.jpegQuality, "JPEG quality of .jpg and .jpeg outputs, 1 to 100")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    command->add_flag("-q,--quiet", options.quiet, "Errors only on stderr: no progress line, notes or warnings");
    command->add_flag("-n,--no-clobber", options.noClobber, "Leave existing outputs alone (each is named on stderr)");
}

} // namespace prismend
