/*
 * Writes a clip through the stdio stream of an OutputFile, with the video encoded anew and the
 * other streams' packets copied. The constructor makes one output stream for each input stream,
 * opens the encoder and only then writes the header, which needs every stream's parameters. From
 * then on picture prepares frames in the encoder's time base, while encode and copy feed the same
 * interleaving muxer. finish comes last, to drain the encoder and write the trailer; the
 * destructor only frees.
 */
#include "host/video/clip_writer.h"

#include "host/session/errors.h"
#include "host/video/clip_reader.h"
#include "host/video/encoder_settings.h"
#include "platform/path_text.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <new>

namespace prismend::video {

namespace {

constexpr int ioBufferBytes = 1 << 16;

// A short write counts as a failure, because the muxer has no way to send the rest again.
int writeBytes(void* file, uint8_t* bytes, int size)
{
    return std::fwrite(bytes, 1, size_t(size), static_cast<std::FILE*>(file)) == size_t(size) ? size : AVERROR(EIO);
}

// Muxers seek back to fill in sizes and indexes (MP4's moov, MKV's cues).
int64_t seekBytes(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<std::FILE*>(opaque);
    // AVSEEK_SIZE asks for the file's size, not for a move, so the position is put back after
    // measuring.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ftello(file);
        if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
            return AVERROR(EIO);
        const off_t size = ftello(file);
        fseeko(file, here, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is FFmpeg's own flag bit; fseeko knows only the plain SEEK_ values.
    if (fseeko(file, offset, whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(file);
}

// Size and colour, which AVCodecContext and AVFrame name alike.
template <typename From, typename To> void copyPictureProperties(const From& from, To& to)
{
    to.width = from.width;
    to.height = from.height;
    to.color_range = from.color_range;
    to.color_primaries = from.color_primaries;
    to.color_trc = from.color_trc;
    to.colorspace = from.colorspace;
}

void copyStreamProperties(const AVStream& from, AVStream& to)
{
    av_dict_copy(&to.metadata, from.metadata, 0);
    to.disposition = from.disposition;
    to.avg_frame_rate = from.avg_frame_rate;
    to.r_frame_rate = from.r_frame_rate;
    to.sample_aspect_ratio = from.sample_aspect_ratio;
    // Rotation, mastering display and the like.
    for (int i = 0; i < from.nb_side_data; ++i) {
        const AVPacketSideData& side = from.side_data[i];
        // The stream owns this block and frees it with itself.
        uint8_t* data = av_stream_new_side_data(&to, side.type, side.size);
        if (!data)
            throw std::bad_alloc();
        std::copy(side.data, side.data + side.size, data);
    }
}

} // namespace

const AVOutputFormat* containerFor(const std::filesystem::path& target)
{
    const std::string file = textOf(target);
    const AVOutputFormat* format = av_guess_format(nullptr, file.c_str(), nullptr);
    // Besides unknown extensions this turns away muxers with no default video codec, such as WAV,
    // and those that do not write through an I/O context, since the bytes must go to the
    // OutputFile.
    if (!format || format->video_codec == AV_CODEC_ID_NONE || (format->flags & AVFMT_NOFILE))
        throw UsageError("cannot write " + file + ": its extension (" +
                         (target.has_extension() ? textOf(target.extension()) : std::string("none")) +
                         ") names no container for video that FFmpeg's libraries write");
    return format;
}

ClipWriter::ClipWriter(OutputFile& file, const ClipReader& input, std::optional<int> quality)
    : name(textOf(file.target())), packet(allocatePacket())
{
    const AVOutputFormat* format = containerFor(file.target());
    if (const int error = avformat_alloc_output_context2(&container, format, nullptr, nullptr); error < 0)
        fail(errorText(error));
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
    if (!buffer)
        throw std::bad_alloc();
    // The 1 makes the context writable, and there is no read callback. The context owns the buffer
    // from here on.
    container->pb = avio_alloc_context(buffer, ioBufferBytes, 1, file.stream(), nullptr, writeBytes, seekBytes);
    if (!container->pb) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    // Tells libavformat that the I/O context is the caller's to close.
    container->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVFormatContext* source = input.container();
    av_dict_copy(&container->metadata, source->metadata, 0);
    const AVStream* video = input.videoStream();
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* from = source->streams[i];
        // Pushed for the video stream too, like streamMap below, so that both vectors stay indexed
        // by input stream number.
        inputTimeBases.push_back(from->time_base);
        AVStream* to = avformat_new_stream(container, nullptr);
        if (!to)
            throw std::bad_alloc();
        streamMap.push_back(to->index);
        copyStreamProperties(*from, *to);
        if (from == video) {
            videoOut = to;
            // The video stream's codec parameters and time base come from the opened encoder, in
            // openEncoder.
            continue;
        }
        const AVCodecID codec = from->codecpar->codec_id;
        // Only 0 is a definite no. A negative answer means the muxer does not say, and such a
        // stream goes on to the header, which may still refuse it.
        if (avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 0)
            fail(std::string("the ") + format->name + " container cannot hold stream " + std::to_string(i) + " (" +
                 av_get_media_type_string(from->codecpar->codec_type) + ", " + avcodec_get_name(codec) +
                 ") of the input, which is copied as it is");
        if (const int error = avcodec_parameters_copy(to->codecpar, from->codecpar); error < 0)
            fail(errorText(error));
        // The tag is the input container's name for the codec; 0 lets the muxer choose its own.
        to->codecpar->codec_tag = 0;
        // Only a wish: writing the header may change it, which is why copy rescales to the
        // stream's value at that time.
        to->time_base = from->time_base;
    }

    const AVCodec* codec = chooseEncoder(format, video->codecpar->codec_id);
    if (!codec)
        fail(std::string("FFmpeg's libraries have no video encoder for the ") + format->name + " container");
    openEncoder(codec, input, quality);

    if (const int error = avformat_write_header(container, nullptr); error < 0)
        fail(errorText(error));
}

void ClipWriter::openEncoder(const AVCodec* codec, const ClipReader& input, std::optional<int> quality)
{
    const AVCodecContext* decoder = input.decoder();
    const AVStream* video = input.videoStream();
    AVFormatContext* source = input.container();
    inputVideoTimeBase = video->time_base;
    const AVRational rate = av_guess_frame_rate(source, const_cast<AVStream*>(video), nullptr);
    // The input's own time base keeps every timestamp; an encoder that cannot take it
    // (MPEG-4 part 2 takes at most 65535 ticks a second) runs on the frame rate.
    std::vector<AVRational> timeBases = {video->time_base};
    if (rate.num > 0 && rate.den > 0)
        timeBases.push_back(av_inv_q(rate));
    int error = 0;
    for (const AVRational timeBase : timeBases) {
        // Each attempt starts from a new context, since one that failed to open may be partly set
        // up. A 1/90000 time base is too fine for MPEG-4 part 2, so a 25 fps clip then opens on
        // 1/25.
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            throw std::bad_alloc();
        copyPictureProperties(*decoder, *encoder);
        encoder->pix_fmt = choosePixelFormat(codec, decoder->pix_fmt);
        encoder->sample_aspect_ratio = av_guess_sample_aspect_ratio(source, const_cast<AVStream*>(video), nullptr);
        encoder->time_base = timeBase;
        encoder->framerate = rate;
        encoder->chroma_sample_location = decoder->chroma_sample_location;
        encoder->field_order = decoder->field_order;
        encoder->thread_count = 0; // one per core
        // Containers such as MP4 keep the codec's headers once for the stream instead of in the
        // key frames. The encoder must know this before it is opened.
        if (container->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Without a bit rate of its own the video is given that of the whole input, other streams
        // included.
        applyQuality(*encoder, quality, video->codecpar->bit_rate > 0 ? video->codecpar->bit_rate : source->bit_rate);
        error = avcodec_open2(encoder.get(), codec, nullptr);
        if (error >= 0)
            break;
    }
    if (error < 0)
        fail(std::string("the ") + codec->name + " encoder refuses the video's properties: " + errorText(error));
    // Only after opening: the encoder makes its extradata, which the header needs, while it opens.
    if (const int copied = avcodec_parameters_from_context(videoOut->codecpar, encoder.get()); copied < 0)
        fail(errorText(copied));
    videoOut->time_base = encoder->time_base;
    videoOut->sample_aspect_ratio = encoder->sample_aspect_ratio;
}

ClipWriter::~ClipWriter()
{
    if (!container)
        return;
    if (container->pb) {
        // Freed through the context, not the pointer first allocated, because libavformat may have
        // replaced the buffer. avformat_free_context leaves a custom I/O context alone, so this
        // comes first.
        av_freep(&container->pb->buffer);
        avio_context_free(&container->pb);
    }
    avformat_free_context(container);
}

void ClipWriter::fail(const std::string& reason) const { throw UsageError("cannot write " + name + ": " + reason); }

AvFrame ClipWriter::picture(const AVFrame& decoded)
{
    AvFrame picture = allocateFrame();
    picture->format = encoder->pix_fmt;
    copyPictureProperties(*encoder, *picture);
    picture->sample_aspect_ratio = decoded.sample_aspect_ratio;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        throw std::bad_alloc();
    const int64_t pts = decoded.best_effort_timestamp;
    // Timestamp 3600 at 1/90000 becomes 1 at 1/25. AV_NOPTS_VALUE is passed by, as rescaling would
    // turn the marker into an ordinary number.
    picture->pts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, inputVideoTimeBase, encoder->time_base);
    picture->pkt_duration = av_rescale_q(decoded.pkt_duration, inputVideoTimeBase, encoder->time_base);
    return picture;
}

void ClipWriter::encode(const AVFrame& picture) { send(&picture); }

// Sends one picture, or null to begin the final drain, then writes out all packets that are ready.
// One picture may give none, since encoders hold frames back to reorder them, or several.
void ClipWriter::send(const AVFrame* picture)
{
    if (const int error = avcodec_send_frame(encoder.get(), picture); error < 0)
        fail("the encoder failed: " + errorText(error));
    for (;;) {
        const int error = avcodec_receive_packet(encoder.get(), packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return;
        if (error < 0)
            fail("the encoder failed: " + errorText(error));
        // The header may have given the stream a finer time base than the encoder's: from 1/25 to
        // 1/12800, timestamp 1 becomes 512.
        av_packet_rescale_ts(packet.get(), encoder->time_base, videoOut->time_base);
        packet->stream_index = videoOut->index;
        // The muxer takes over the packet's data and leaves it blank, so the same packet serves
        // the next round.
        if (const int written = av_interleaved_write_frame(container, packet.get()); written < 0)
            fail(errorText(written));
    }
}

// Changes the caller's packet and gives its data to the muxer; afterwards the packet is blank.
void ClipWriter::copy(AVPacket& copied)
{
    const int input = copied.stream_index;
    AVStream* to = container->streams[streamMap.at(size_t(input))];
    av_packet_rescale_ts(&copied, inputTimeBases[size_t(input)], to->time_base);
    copied.stream_index = to->index;
    // The byte position belonged to the input file; -1 means unknown.
    copied.pos = -1;
    if (const int error = av_interleaved_write_frame(container, &copied); error < 0)
        fail(errorText(error));
}

void ClipWriter::finish()
{
    // Must come before the trailer: the encoder's delayed packets are still to be written.
    send(nullptr);
    if (const int error = av_write_trailer(container); error < 0)
        fail(errorText(error));
    avio_flush(container->pb);
    // The I/O context remembers a failed write instead of returning it from avio_flush, so the
    // last bytes are checked here.
    if (container->pb->error < 0)
        fail(errorText(container->pb->error));
}

} // namespace prismend::video
