#include "host/prismend/chart.h"
#include "host/prismend/commands/commands.h"
#include "host/prismend/output_paths.h"
#include "host/prismend/picture_files.h"

namespace prismend {

int writeSheet(const std::string& output, const std::vector<std::string>& inputs, int columns)
{
    refuseInputsAsOutputs({output}, inputs);
    std::vector<Picture> pictures;
    for (const std::string& input : inputs)
        pictures.push_back(readPicture(input));
    writePicture(output, makeSheet(pictures, columns));
    return 0;
}

} // namespace prismend
