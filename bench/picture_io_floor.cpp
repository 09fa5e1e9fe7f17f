// The floor of a folder of pictures through prismend: the same readers and writers (libpng,
// libjpeg-turbo, libtiff) decoding and encoding the same files on every core, with no
// module and no filter, the C library's allocator set up as prismend sets it. pictures_bench.sh times it beside `prismend apply -s Strength=0`.
//   picture_io_floor QUALITY OUTPUT_FOLDER PICTURE...
#include "host/pictures/output_formats.h"
#include "host/pictures/picture_files.h"
#include "host/session/frame_memory.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: picture_io_floor QUALITY OUTPUT_FOLDER PICTURE...\n";
        return 2;
    }
    prismend::keepFreedFrameMemory(); // as prismend does
    prismend::OutputOptions options;
    options.jpegQuality = std::atoi(argv[1]);
    const std::filesystem::path folder = argv[2];
    const std::vector<std::filesystem::path> inputs(argv + 3, argv + argc);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (size_t i; (i = next++) < inputs.size();) {
            try {
                prismend::OutputOptions kept = options;
                kept.metadata = prismend::readPictureMetadata(inputs[i]);
                prismend::writePicture(folder / inputs[i].filename(), prismend::readPicture(inputs[i]), kept);
            } catch (const std::exception& error) {
                std::cerr << error.what() << "\n";
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return failed ? 1 : 0;
}
