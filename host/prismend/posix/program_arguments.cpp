/*
 * Copies argc entries of argv, program name included, into strings unchanged.
 */
#include "host/prismend/program_arguments.h"

namespace prismend {

std::vector<std::string> programArguments(int argc, char** argv) { return {argv, argv + argc}; }

} // namespace prismend
