#include "host/prismend/commands/commands.h"
#include "host/prismend/errors.h"
#include "host/prismend/output_paths.h"
#include "host/prismend/path_text.h"
#include "host/prismend/picture_files.h"
#include "host/prismend/sheet.h"

namespace prismend {

int writeSheet(const std::string& output, const std::vector<std::string>& inputs,
               const std::vector<std::string>& captions, int columns)
{
    if (captions.size() > inputs.size())
        throw UsageError("--caption: more captions (" + std::to_string(captions.size()) + ") than pictures (" +
                         std::to_string(inputs.size()) + ")");
    refuseInputsAsOutputs({pathOf(output)}, inputs);
    std::vector<PictureHeader> headers;
    for (const std::string& input : inputs)
        headers.push_back(readPictureHeader(pathOf(input)));
    checkSheetSize(output, headers, columns);
    std::vector<Picture> pictures;
    std::vector<std::string> texts;
    for (size_t i = 0; i < inputs.size(); ++i) {
        pictures.push_back(readPicture(pathOf(inputs[i])));
        texts.push_back(i < captions.size() ? captions[i] : textOf(pathOf(inputs[i]).filename()));
    }
    writePicture(pathOf(output), makeSheet(pictures, texts, columns));
    return 0;
}

} // namespace prismend
