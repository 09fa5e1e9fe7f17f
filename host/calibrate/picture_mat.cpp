/*
 * Converts between pictures and OpenCV images. matOf wraps a picture's samples without copying,
 * and the other readers start from that view but return images with their own memory. pictureOf
 * goes the other way and copies the rows into a new picture.
 */
#include "host/calibrate/picture_mat.h"

#include <opencv2/imgproc.hpp>

namespace prismend {

cv::Mat matOf(const Picture& picture)
{
    // Indexed by the numeric value of the pixel format, so the order must match the enumeration.
    static const int types[] = {CV_8UC1, CV_16UC1, CV_8UC3, CV_8UC4};
    // The image borrows the samples: the picture must outlive it, and the cast that drops const is
    // no licence to write through it.
    return cv::Mat(picture.height, picture.width, types[static_cast<int>(picture.format)],
                   const_cast<uint8_t*>(picture.pixels.data()), picture.lineBytes());
}

double fullScale(PixelFormat format) { return format == PixelFormat::Y16 ? 65535.0 : 255.0; }

cv::Mat greyOf(const Picture& picture)
{
    const cv::Mat view = matOf(picture);
    cv::Mat grey;
    switch (picture.format) {
    case PixelFormat::Y800:
        // A copy, so the result does not depend on the picture's lifetime.
        grey = view.clone();
        break;
    case PixelFormat::Y16:
        // 65535 / 257 = 255, so full scale maps to full scale.
        view.convertTo(grey, CV_8U, 1.0 / 257.0);
        break;
    case PixelFormat::RGB24:
        cv::cvtColor(view, grey, cv::COLOR_BGR2GRAY);
        break;
    case PixelFormat::RGB32:
        cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
        break;
    }
    return grey;
}

cv::Mat lumaOf(const Picture& picture)
{
    const cv::Mat view = matOf(picture);
    cv::Mat wide, luma;
    view.convertTo(wide, CV_32F, 1.0 / fullScale(picture.format));
    // Already a separate image, since convertTo changed the sample type.
    if (wide.channels() == 1)
        return wide;
    cv::cvtColor(wide, luma, wide.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    return luma;
}

cv::Mat colourOf(const Picture& picture)
{
    const cv::Mat view = matOf(picture);
    cv::Mat bgr;
    switch (picture.format) {
    case PixelFormat::Y800:
        cv::cvtColor(view, bgr, cv::COLOR_GRAY2BGR);
        break;
    case PixelFormat::Y16:
        // Reduced to 8 bits first, so that every format yields 8-bit BGR.
        cv::cvtColor(greyOf(picture), bgr, cv::COLOR_GRAY2BGR);
        break;
    case PixelFormat::RGB24:
        bgr = view.clone();
        break;
    case PixelFormat::RGB32:
        cv::cvtColor(view, bgr, cv::COLOR_BGRA2BGR);
        break;
    }
    return bgr;
}

Picture pictureOf(const cv::Mat& bgr)
{
    Picture picture = makePicture(PixelFormat::RGB24, bgr.cols, bgr.rows);
    // Copied row by row because the two may pad their rows differently. The image must be 8-bit
    // with three channels.
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(picture.pixels.data() + size_t(y) * picture.lineBytes(), bgr.ptr(y), picture.lineBytes());
    return picture;
}

} // namespace prismend
