/*
 * Keeps libjpeg's fatal error as text, then jumps back to the setjmp caller.
 */
#include "host/pictures/jpeg_errors.h"

namespace prismend {

extern "C" void onJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

} // namespace prismend
