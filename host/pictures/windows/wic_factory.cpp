/*
 * Starts COM and creates the process's imaging factory on first use, and maps prismend's pixel
 * formats to the component's.
 */
#include "host/pictures/windows/wic.h"

#include "host/session/errors.h"

namespace prismend::wic {

namespace {

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

} // namespace

IWICImagingFactory* factory()
{
    static ComScope com;
    // Made once, after COM has been started above. A failed creation leaves null, which is kept,
    // so later calls throw as well instead of trying again.
    static IWICImagingFactory* instance = [] {
        IWICImagingFactory* created = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&created));
        return created;
    }();
    if (!instance)
        throw UsageError("the Windows Imaging Component is not available");
    return instance;
}

const GUID& wicFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Y800:
        return GUID_WICPixelFormat8bppGray;
    case PixelFormat::Y16:
        return GUID_WICPixelFormat16bppGray;
    case PixelFormat::RGB24:
        return GUID_WICPixelFormat24bppBGR;
    case PixelFormat::RGB32:
        break;
    }
    // Reached by RGB32, which leaves the switch through its break.
    return GUID_WICPixelFormat32bppBGRA;
}

} // namespace prismend::wic
