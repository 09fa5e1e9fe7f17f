// prismend sheet OUT INPUT... [--columns N] [--caption TEXT]...: pictures side by side,
// each with a caption under it.
#include "host/files/output_paths.h"
#include "host/pictures/picture_files.h"
#include "host/pictures/sheet.h"
#include "host/prismend/commands/commands.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

namespace prismend {

namespace {

// Orders its checks from cheap to costly: the number of captions, the paths, the picture headers
// and the size of the sheet. Only then are whole pictures read, and the output is written last, so
// a request refused by a check leaves no sheet behind.
class SheetCommand final : public Command {
public:
    explicit SheetCommand(CLI::App& app) : line(app.add_subcommand("sheet", "Puts pictures side by side on one sheet"))
    {
        line->add_option("OUT", output,
                         "The file to write (TIFF if named .tif or .tiff, else PNG), - for standard output")
            ->required();
        line->add_option("INPUT", inputs, "Pictures (PNG, JPEG, TIFF), row by row")->required();
        // One text for each --caption; otherwise `--caption A x.png` would take the picture as a
        // second caption.
        line->add_option("--caption", captions,
                         "The caption under the next picture (repeatable; default: its file name)")
            ->allow_extra_args(false);
        // The check runs while parsing, so run never sees a column count below 1.
        line->add_option("--columns", columns, "Pictures per row")->check(CLI::Range(1, 64))->capture_default_str();
    }

    bool parsed() const override { return line->parsed(); }

    // Each picture with a caption under it: the i-th --caption, else its file name.
    int run(const ModuleOptions&) override
    {
        // Fewer captions than pictures are fine, but a surplus one would belong to no picture.
        if (captions.size() > inputs.size())
            throw UsageError("--caption: more captions (" + std::to_string(captions.size()) + ") than pictures (" +
                             std::to_string(inputs.size()) + ")");
        refuseInputsAsOutputs({pathOf(output)}, inputs);
        // The headers are enough to judge the sheet's size, so one that is refused costs no
        // decoding.
        std::vector<PictureHeader> headers;
        for (const std::string& input : inputs)
            headers.push_back(readPictureHeader(pathOf(input)));
        checkSheetSize(output, headers, columns);
        std::vector<Picture> pictures;
        std::vector<std::string> texts;
        for (size_t i = 0; i < inputs.size(); ++i) {
            pictures.push_back(readPicture(pathOf(inputs[i])));
            // With two captions and three pictures, the third (i = 2) shows its file name without
            // the directories.
            texts.push_back(i < captions.size() ? captions[i] : textOf(pathOf(inputs[i]).filename()));
        }
        writePicture(pathOf(output), makeSheet(pictures, texts, columns));
        return 0;
    }

private:
    CLI::App* line;
    std::string output;
    std::vector<std::string> inputs;
    std::vector<std::string> captions;
    // Used when --columns is not given; the help text shows it through capture_default_str.
    int columns = 4;
};

} // namespace

std::unique_ptr<Command> makeSheetCommand(CLI::App& app) { return std::make_unique<SheetCommand>(app); }

} // namespace prismend
