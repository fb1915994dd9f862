#include "platform/video/VideoSource.h"

#include "platform/imagesource/FileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace sorvela {

struct VideoSource::Input {
    const FileReader* file;
    qint64 position;
    const std::atomic<bool>* stopped;
};

namespace {

using Input = VideoSource::Input;

// The demultiplexers of the containers cameras and phones record into.
constexpr char cameraContainers[] = "mov,avi,mpegts";
constexpr int inputBufferBytes = 64 * 1024;
// A transport stream states no duration: it is read from the timestamps of its last
// packets, within this much of its end.
constexpr qint64 endSearchBytes = 4 << 20;
constexpr int endSearchPackets = 20000;

int readInput(void* opaque, uint8_t* buffer, int size) {
    auto& input = *static_cast<Input*>(opaque);
    if (input.stopped->load()) {
        return AVERROR_EXIT;
    }
    const qint64 length = std::min<qint64>(size, input.file->size() - input.position);
    if (length <= 0) {
        return AVERROR_EOF;
    }
    if (!input.file->readInto(input.position, buffer, length)) {
        return AVERROR(EIO);
    }
    input.position += length;
    return int(length);
}

int64_t seekInput(void* opaque, int64_t offset, int whence) {
    auto& input = *static_cast<Input*>(opaque);
    const qint64 size = input.file->size();
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += input.position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0 || offset > size) {
        return AVERROR(EINVAL);
    }
    input.position = offset;
    return offset;
}

// The sound played with `video`: the one libavformat finds best, or else the first its
// program carries that a decoder reads. A transport stream's packets say which codec its
// sound is in, not its rate or channels, which libavformat learns only by decoding the
// start of every stream (video included); libavformat's choice passes such a stream by.
// Its decoder learns them from its first frame.
int soundFor(AVFormatContext* format, int video) {
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (best >= 0) {
        return best;
    }
    const AVProgram* program = av_find_program_from_stream(format, nullptr, video);
    const unsigned count = program ? program->nb_stream_indexes : format->nb_streams;
    for (unsigned i = 0; i < count; ++i) {
        const int index = program ? int(program->stream_index[i]) : int(i);
        const AVCodecParameters* sound = format->streams[index]->codecpar;
        if (sound->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(sound->codec_id)) {
            return index;
        }
    }
    return -1;
}

// The time of the stream's first picture, in its own units.
qint64 startTime(const AVStream* stream) {
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

int interrupted(void* stopped) {
    return static_cast<const std::atomic<bool>*>(stopped)->load() ? 1 : 0;
}

// A container may name other files (QuickTime references, playlists): none is opened.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

VideoSource::VideoSource(std::unique_ptr<FileReader> file) : file_(std::move(file)) {}

std::unique_ptr<VideoSource> VideoSource::open(const QString& path,
                                               const std::atomic<bool>& stopped) {
    // The app writes no log; FFmpeg's libraries would tell of every damaged packet.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::unique_ptr<FileReader> file = FileReader::open(path);
    if (!file || stopped) {
        return nullptr;
    }
    std::unique_ptr<VideoSource> source(new VideoSource(std::move(file)));
    source->input_ = std::make_unique<Input>(Input{source->file_.get(), 0, &stopped});
    auto* buffer = static_cast<uint8_t*>(av_malloc(inputBufferBytes));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, inputBufferBytes, 0, source->input_.get(),
                                                  readInput, nullptr, seekInput)
                             : nullptr;
    if (!io) {
        av_free(buffer);
        return nullptr;
    }
    source->io_ = io;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return nullptr;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = {interrupted, const_cast<std::atomic<bool>*>(&stopped)};
    format->io_open = refuseOtherFiles;
    format->format_whitelist = av_strdup(cameraContainers);
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
        return nullptr;
    }
    source->format_ = format;
    source->video_ = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (source->video_ < 0) {
        return nullptr;
    }
    source->sound_ = soundFor(format, source->video_);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != source->video_ && int(i) != source->sound_) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* video = format->streams[source->video_];
    if (format->duration > 0) {
        source->durationMs_ = format->duration / (AV_TIME_BASE / 1000);
    } else if (video->duration > 0) {
        source->durationMs_ = av_rescale_q(video->duration, video->time_base, {1, 1000});
    } else {
        source->durationMs_ = source->measureDuration();
    }
    return source;
}

VideoSource::~VideoSource() {
    dropReadAhead();
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

AVStream* VideoSource::videoStream() const {
    return format_->streams[video_];
}

AVStream* VideoSource::soundStream() const {
    return sound_ >= 0 ? format_->streams[sound_] : nullptr;
}

int VideoSource::rotation() const {
    size_t size = 0;
    const uint8_t* matrix =
        av_stream_get_side_data(videoStream(), AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    const double counterclockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterclockwise)) {
        return 0;
    }
    const int quarters = int(std::lround(-counterclockwise / 90.0));
    return ((quarters % 4) + 4) % 4 * 90;
}

bool VideoSource::read(AVPacket* packet) {
    if (!readAhead_.empty()) {
        AVPacket* kept = readAhead_.front();
        readAhead_.pop_front();
        av_packet_move_ref(packet, kept);
        av_packet_free(&kept);
        return true;
    }
    return readFile(packet);
}

bool VideoSource::readFile(AVPacket* packet) {
    while (av_read_frame(format_, packet) >= 0) {
        if (packet->stream_index == video_ || packet->stream_index == sound_) {
            return true;
        }
        av_packet_unref(packet);
    }
    return false;
}

void VideoSource::dropReadAhead() {
    for (AVPacket* packet : readAhead_) {
        av_packet_free(&packet);
    }
    readAhead_.clear();
}

bool VideoSource::seek(qint64 timestamp) {
    // An indexed container (QuickTime, MP4, AVI) lands on the key picture asked for. A
    // transport stream is searched by its packets' times and lands anywhere, often after
    // the key picture before `timestamp`, whose pictures could then not be decoded: where
    // it landed is read on to the next key picture, and when that one comes after
    // `timestamp` the search aims earlier, further each time.
    const AVStream* video = videoStream();
    const qint64 second = av_rescale_q(1, {1, 1}, video->time_base);
    const qint64 start = startTime(video);
    qint64 aim = timestamp;
    for (qint64 back = second;; back *= 2) {
        dropReadAhead();
        const bool fromStart =
            aim <= start || av_seek_frame(format_, video_, aim, AVSEEK_FLAG_BACKWARD) < 0;
        if (fromStart && !seekToStart()) {
            return false;
        }
        const Landing landing = readOnToKeyPicture(timestamp);
        if (landing == Landing::atOrBefore || (fromStart && landing == Landing::after)) {
            return true;
        }
        if (fromStart) {
            // No key picture at all: what there is, is read from the start.
            dropReadAhead();
            seekToStart();
            return false;
        }
        aim -= back;
    }
}

bool VideoSource::seekToStart() {
    // A transport stream is read again from its first byte; others go by their index.
    if (format_->iformat->flags & AVFMT_TS_DISCONT) {
        return av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    }
    return av_seek_frame(format_, video_, startTime(videoStream()), AVSEEK_FLAG_BACKWARD) >= 0;
}

VideoSource::Landing VideoSource::readOnToKeyPicture(qint64 timestamp) {
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet || !readFile(packet)) {
            av_packet_free(&packet);
            return Landing::none;
        }
        if (packet->stream_index != video_) {
            // The sound from where the seek landed, cut to the pictures' clock later.
            readAhead_.push_back(packet);
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_KEY) {
            const qint64 time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            readAhead_.push_back(packet);
            return time == AV_NOPTS_VALUE || time <= timestamp ? Landing::atOrBefore
                                                               : Landing::after;
        }
        // Pictures decoded after a later one: any key picture from here on is shown later
        // still.
        const bool past = packet->dts != AV_NOPTS_VALUE && packet->dts > timestamp;
        // Without the key picture before it, it cannot be decoded.
        av_packet_free(&packet);
        if (past) {
            return Landing::after;
        }
    }
}

qint64 VideoSource::measureDuration() {
    const AVStream* video = videoStream();
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        return 0;
    }
    // The times of the video's pictures among the next `packets` packets, in order.
    const auto pictureTimes = [&](int packets) {
        std::vector<qint64> times;
        for (int i = 0; i < packets && av_read_frame(format_, packet) >= 0; ++i) {
            if (packet->stream_index == video_ && packet->pts != AV_NOPTS_VALUE) {
                times.push_back(packet->pts);
            }
            av_packet_unref(packet);
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    const std::vector<qint64> first = pictureTimes(256);
    std::vector<qint64> last;
    if (!first.empty() &&
        av_seek_frame(format_, -1, std::max<qint64>(0, file_->size() - endSearchBytes),
                      AVSEEK_FLAG_BYTE) >= 0) {
        last = pictureTimes(endSearchPackets);
    }
    av_packet_free(&packet);
    av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE);
    if (first.empty() || last.empty() || last.back() <= first.front()) {
        return 0;
    }
    // Packets of a transport stream say no duration: the last picture lasts as long as
    // the shortest gap between two.
    qint64 interval = 0;
    for (size_t i = 1; i < last.size(); ++i) {
        const qint64 gap = last[i] - last[i - 1];
        interval = gap > 0 && (interval == 0 || gap < interval) ? gap : interval;
    }
    return av_rescale_q(last.back() + interval - first.front(), video->time_base, {1, 1000});
}

}  // namespace sorvela
