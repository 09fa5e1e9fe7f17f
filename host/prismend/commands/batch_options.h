// The options of a command that writes pictures in a batch, registered by addBatchOptions
// where the command is declared.
#pragma once

#include <CLI/CLI.hpp>

namespace prismend {

struct BatchOptions {
    int jpegQuality = 90; // defaultJpegQuality
    bool quiet = false;     // stderr keeps errors only: no progress, notes or warnings
    bool noClobber = false; // existing outputs are left alone, each named on stderr
};

void addBatchOptions(CLI::App* command, BatchOptions& options);

} // namespace prismend
