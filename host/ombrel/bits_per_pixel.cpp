/*
 * Looks up a media subtype's bits per pixel in a fixed table, by comparing GUIDs one after
 * another.
 */
#include "contract/host_types.h"
#include "contract/media_subtypes.h"

#ifndef _WIN32
#define OMBREL_API __attribute__((visibility("default")))
#else
#define OMBREL_API
#endif

namespace Tarnix {

OMBREL_API size_t getBitsPerPixel(const GUID& subtype)
{
    struct Entry {
        GUID subtype;
        size_t bits;
    };
    static constexpr Entry table[] = {
        {media::RGB32, 32}, {media::RGB24, 24}, {media::RGB555, 16}, {media::RGB565, 16}, {media::RGB8, 8},
        {media::UYVY, 16},  {media::Y800, 8},   {media::Y8, 8},      {media::YGB1, 16},   {media::YGB0, 16},
        {media::BY8, 8},    {media::Y16, 16},   {media::RGB6, 16},
    };
    for (const Entry& entry : table)
        if (entry.subtype == subtype)
            return entry.bits;
    // An unlisted subtype gives 0, so HostFrameBuffer::make then builds a frame without bytes.
    return 0;
}

} // namespace Tarnix
