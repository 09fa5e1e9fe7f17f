// libjpeg reports errors through its error manager, which longjmps back to the setjmp
// of the calling function with the message kept here. No C++ object lives in the frames
// that longjmp crosses. One manager for the reader and the writer.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace prismend {

struct JpegErrors {
    jpeg_error_mgr manager; // first: libjpeg hands back its address
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

// The error_exit of a JpegErrors: keeps the message and longjmps to `jump`.
extern "C" void onJpegError(j_common_ptr info);

} // namespace prismend
