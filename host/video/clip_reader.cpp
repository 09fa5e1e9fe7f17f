/*
 * Opens a container, picks its video stream and drives the decoder by sending one packet and then
 * taking out every frame that is ready. run reads packets in file order: those of the video stream
 * go through decode to the frame callback, the others straight to the packet callback, and a final
 * null packet brings out the frames the decoder still holds. framesDecoded counts the frames
 * delivered, so that damaged can name the one after them.
 */
#include "host/video/clip_reader.h"

#include "host/session/errors.h"
#include "platform/path_text.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace prismend::video {

ClipReader::ClipReader(const std::filesystem::path& path) : name(textOf(path))
{
    const auto refuse = [&](const std::string& reason) { throw UsageError("cannot read " + name + ": " + reason); };

    AVFormatContext* opened = nullptr;
    if (const int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); error < 0)
        refuse(errorText(error));
    // Owned only from here: avformat_open_input frees the context itself when it fails.
    container_.reset(opened);
    if (const int error = avformat_find_stream_info(opened, nullptr); error < 0)
        refuse(errorText(error));

    const AVCodec* codec = nullptr;
    video = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video == AVERROR_STREAM_NOT_FOUND)
        refuse("it has no video stream");
    // A video stream may exist without a decoder for it; the loop then looks up the first one only
    // to name its codec in the message.
    if (video < 0 || !codec) {
        const AVCodecParameters* parameters = nullptr;
        for (unsigned i = 0; i < opened->nb_streams && !parameters; ++i)
            if (opened->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                parameters = opened->streams[i]->codecpar;
        const char* codecName = parameters ? avcodec_get_name(parameters->codec_id) : "unknown";
        refuse(std::string("its video codec (") + codecName + ") is one that FFmpeg's libraries cannot decode");
    }

    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        throw std::bad_alloc();
    const AVStream* stream = opened->streams[video];
    if (const int error = avcodec_parameters_to_context(decoder_.get(), stream->codecpar); error < 0)
        refuse(errorText(error));
    decoder_->pkt_timebase = stream->time_base;
    decoder_->thread_count = 0; // one per core
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // A damaged stream is refused, not concealed.
    decoder_->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;
    if (const int error = avcodec_open2(decoder_.get(), codec, nullptr); error < 0)
        refuse(std::string("cannot decode its video (") + codec->name + "): " + errorText(error));
    if (decoder_->width <= 0 || decoder_->height <= 0 || decoder_->pix_fmt == AV_PIX_FMT_NONE)
        refuse("its video stream declares no frame size or pixel format");
}

int64_t ClipReader::expectedFrames() const
{
    const AVStream* stream = videoStream();
    if (stream->nb_frames > 0)
        return stream->nb_frames;
    const AVRational rate = av_guess_frame_rate(container_.get(), const_cast<AVStream*>(stream), nullptr);
    // Either way the duration is in AV_TIME_BASE units, microseconds. An unknown container
    // duration is AV_NOPTS_VALUE, which is negative and so gives 0 below.
    const int64_t duration = stream->duration != AV_NOPTS_VALUE
        ? av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)
        : container_->duration;
    if (duration <= 0 || rate.num <= 0 || rate.den <= 0)
        return 0;
    // 10 s at 30000/1001 fps is 10000000 * 30000 / (1001 * 1000000) = 299.7, rounded to 300.
    return av_rescale(duration, rate.num, int64_t(rate.den) * AV_TIME_BASE);
}

void ClipReader::damaged(const std::string& reason) const
{
    throw UsageError("cannot read " + name + ": it is damaged at video frame " + std::to_string(framesDecoded + 1) +
                     " (" + reason + ")");
}

void ClipReader::decode(const AVPacket* packet, const std::function<void(AVFrame&)>& onFrame)
{
    // Each call empties the decoder before it returns, so the next packet finds room. AVERROR_EOF
    // means that it was already flushed, which is no damage.
    if (const int error = avcodec_send_packet(decoder_.get(), packet); error < 0 && error != AVERROR_EOF)
        damaged(takeDecoderError().value_or(errorText(error)));
    AvFrame frame = allocateFrame();
    for (;;) {
        const int error = avcodec_receive_frame(decoder_.get(), frame.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return;
        if (error < 0)
            damaged(takeDecoderError().value_or(errorText(error)));
        // A frame can arrive with a success code while an error was reported on the way, so this
        // is asked for each frame.
        if (std::optional<std::string> reported = takeDecoderError())
            damaged(*reported);
        if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
            damaged("the decoder reports a corrupt frame");
        onFrame(*frame);
        ++framesDecoded;
        // The callback has the frame only during its call; to keep the picture it needs its own
        // reference.
        av_frame_unref(frame.get());
    }
}

void ClipReader::run(const std::function<void(AVFrame&)>& onFrame, const std::function<void(AVPacket&)>& onPacket)
{
    AvPacket packet = allocatePacket();
    for (;;) {
        const int error = av_read_frame(container_.get(), packet.get());
        if (error == AVERROR_EOF)
            break;
        if (error < 0)
            damaged(errorText(error));
        if (packet->stream_index == video)
            decode(packet.get(), onFrame);
        else
            onPacket(*packet);
        av_packet_unref(packet.get());
    }
    decode(nullptr, onFrame);
}

} // namespace prismend::video
