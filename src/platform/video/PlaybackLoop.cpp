#include "platform/video/PlaybackLoop.h"

#include "platform/video/SoundDecoder.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <limits>

namespace sorvela {
namespace {

using namespace std::chrono;

// A stream that gives no picture within this many packets gives none.
constexpr int firstPictureSearch = 256;
// Packets read ahead for the other stream of a file that interleaves them poorly; past
// these, sound waits for the pictures or its oldest packets go.
constexpr qint64 videoReadAheadBytes = 64 << 20;
constexpr qint64 soundReadAheadBytes = 8 << 20;
// Sound handed to the device ahead of the clock.
constexpr qint64 soundAhead = 400'000;
// How far sound may stray from the clock before it is cut or waits.
constexpr qint64 soundTolerance = 30'000;
// Pictures converted ahead of the clock, at most: enough to ride out an uneven decoder
// (key pictures, a busy moment), few enough to be small beside what the decoder holds.
constexpr int picturesAhead = 4;
// How soon a playing loop looks again for a picture still being decoded.
constexpr auto pictureWait = milliseconds(5);
// A picture later than this is left out, while the one on screen has stood less than the
// second: a decoder that stays behind shows some of its late pictures, evenly, rather than
// none.
constexpr qint64 lateness = 50'000;
constexpr auto longestLeftOut = milliseconds(150);
// A decoder whose pictures come later than this skips to a key picture due about when it
// would give it, or up to the second earlier: the picture on screen stands while it
// starts again, and should stand no longer.
constexpr qint64 keyPictureLag = 400'000;
constexpr qint64 keyPictureEarly = 300'000;
// The longest the clock runs on from what the sound device last said, and the longest
// it waits for sound the device is silent for.
constexpr qint64 longestFromHeard = 100'000;
constexpr auto longestSilent = milliseconds(600);
// The longest gap in a stream's sound filled with silence; past it, sound comes early.
constexpr qint64 longestSilence = 5'000'000;
// The longest a playing loop sleeps: the sound device must not run dry meanwhile.
constexpr auto longestSleep = milliseconds(20);
// The box pictures are fitted into before the view has said how large it is.
const QSize defaultShownSize(1920, 1080);

qint64 toMicroseconds(qint64 timestamp, AVRational timeBase) {
    return av_rescale_q(timestamp, timeBase, {1, 1'000'000});
}

}  // namespace

PlaybackLoop::PacketQueue::~PacketQueue() {
    clear();
}

void PlaybackLoop::PacketQueue::push(AVPacket* packet) {
    bytes += packet->size;
    packets.push_back(packet);
}

AVPacket* PlaybackLoop::PacketQueue::pop() {
    if (packets.empty()) {
        return nullptr;
    }
    AVPacket* packet = packets.front();
    packets.pop_front();
    bytes -= packet->size;
    return packet;
}

void PlaybackLoop::PacketQueue::clear() {
    for (AVPacket* packet : packets) {
        av_packet_free(&packet);
    }
    packets.clear();
    bytes = 0;
}

PlaybackLoop::PlaybackLoop(VideoPlayback& playback)
    : playback_(playback),
      ahead_(playback.budget(), playback.picturesAheadCount()),
      next_(av_frame_alloc()),
      shown_(av_frame_alloc()) {}

PlaybackLoop::~PlaybackLoop() {
    ahead_.quit();
    if (filler_.joinable()) {
        filler_.join();
    }
    av_frame_free(&next_);
    av_frame_free(&shown_);
    // Decoders go before the file they read and the account their pictures are held by.
    decoder_.reset();
    sound_.reset();
}

void PlaybackLoop::run() {
    if (!next_ || !shown_ || !showFirstPicture()) {
        if (!playback_.isStopped() && playback_.observer().failed) {
            playback_.observer().failed();
        }
        return;
    }
    startAhead();
    // The first picture is sought again at once, by the decoder that reads on ahead.
    std::optional<Clock::time_point> deadline;
    if (sought_) {
        deadline = Clock::now();
    }
    for (;;) {
        const auto commands = playback_.waitForCommands(serial_, deadline);
        if (!commands) {
            return;
        }
        if (commands->serial != serial_) {
            serial_ = commands->serial;
            apply(*commands);
        }
        if (sought_) {
            seekOn();
        }
        if (sought_) {
            deadline = Clock::now();
        } else {
            deadline = playing_ ? std::optional(step()) : std::nullopt;
        }
    }
}

bool PlaybackLoop::showFirstPicture() {
    source_ = VideoSource::open(playback_.path(), playback_.stopFlag());
    if (!source_) {
        return false;
    }
    const AVStream* video = source_->videoStream();
    std::unique_ptr<VideoDecoder> weighing = VideoDecoder::open(video, {}, playback_.budget());
    if (!weighing) {
        return false;
    }
    for (int packets = 0;;) {
        if (playback_.isStopped()) {
            return false;
        }
        const auto received = weighing->receive(next_);
        if (received == VideoDecoder::Received::picture) {
            break;
        }
        if (received == VideoDecoder::Received::ended || drained_ ||
            ++packets > firstPictureSearch) {
            return false;
        }
        AVPacket* packet = nextPacket(true);
        if (!packet) {
            drained_ = true;
        }
        const auto sent = weighing->send(packet);
        av_packet_free(&packet);
        if (sent == VideoDecoder::Sent::refused) {
            return false;
        }
    }
    const qint64 timestamp = next_->best_effort_timestamp;
    originMicroseconds_ =
        timestamp == AV_NOPTS_VALUE ? 0 : toMicroseconds(timestamp, video->time_base);
    sizing_ = VideoDecoder::sizingAfter(video, next_);
    rotation_ = source_->rotation();
    if (const AVStream* sound = source_->soundStream(); sound && playback_.soundFormat()) {
        sound_ = SoundDecoder::open(sound, *playback_.soundFormat());
    }
    if (playback_.observer().opened) {
        playback_.observer().opened({source_->durationMs(), rotation_, sound_ != nullptr});
    }
    shownSize_ = playback_.shownSize();
    nextAt_ = 0;
    show(next_, nextAt_);
    av_frame_unref(next_);
    // The weighing decoder goes; the picture shown keeps its buffer.
    return true;
}

void PlaybackLoop::startAhead() {
    // Pictures converted at the size shown are a fraction of the decoded ones: a few fit
    // in what the budget leaves beside the decoder.
    ahead_.setBounds(picturesAhead,
                     VideoFrameBudget::totalBytes - VideoDecoder::mostHeldBytes(sizing_));
    ahead_.setShownBox(shownBox());
    filler_ = std::thread([this] { fillAhead(); });
    // The first picture again, through the playback decoder, which then reads on ahead.
    decoder_ = VideoDecoder::open(source_->videoStream(), sizing_, playback_.budget());
    if (decoder_) {
        seekTo(0);
    }
}

void PlaybackLoop::fillAhead() {
    while (!playback_.isStopped() && ahead_.waitToFill()) {
        fillNextPicture();
        ahead_.filled();
    }
}

void PlaybackLoop::fillNextPicture() {
    decodeNext();
    if (!next_->buf[0]) {
        if (videoEnded_) {
            ahead_.finish(nextAt_ + pictureInterval_);
        }
        return;
    }
    if (playback_.pace() == VideoPlayback::Pace::clock) {
        const qint64 now = ahead_.clock();
        keepUp(now - nextAt_, now);
        // A late picture is not even converted: the time goes to those after it.
        if (!next_->buf[0] || (nextAt_ < now - lateness && !showsLate(std::nullopt, now))) {
            av_frame_unref(next_);
            return;
        }
    }
    ahead_.push({aheadConverter_.convert(next_, ahead_.shownBox()), nextAt_});
    av_frame_unref(next_);
}

void PlaybackLoop::apply(const VideoPlayback::Commands& commands) {
    if (commands.shown != shownSize_) {
        shownSize_ = commands.shown;
        ahead_.setShownBox(shownBox());
        // A seek under way shows its picture at the new size when it has found it. One
        // shown from those converted ahead has left its decoded picture: it is found again.
        if (!playing_ && !sought_ && shown_->buf[0]) {
            show(shown_, shownAt_);
        } else if (!playing_ && !sought_ && positioned_) {
            // Played to its end, it still starts again from the start.
            const bool atEnd = atEnd_;
            seekTo(shownAt_);
            atEnd_ = atEnd;
        }
    }
    if (commands.seekMs) {
        seekTo(*commands.seekMs * 1000);
    }
    if (commands.playing && !playing_) {
        startPlaying();
    } else if (!commands.playing && playing_) {
        pausePlaying();
    }
}

qint64 PlaybackLoop::clock() const {
    // The clock stands while a seek looks for its picture, and while play waits for the
    // sound device.
    if (!playing_ || sought_ || awaitingDevice_) {
        return baseMicroseconds_;
    }
    if (followingSound_) {
        if (!heard_.microseconds) {
            return baseMicroseconds_;  // waits for the first of its sound to come out
        }
        const qint64 since = duration_cast<microseconds>(Clock::now() - heard_.at).count();
        return *heard_.microseconds +
               (heard_.sounding ? std::clamp<qint64>(since, 0, longestFromHeard) : 0);
    }
    return baseMicroseconds_ + duration_cast<microseconds>(Clock::now() - anchor_).count();
}

void PlaybackLoop::followSound() {
    SoundBuffer::Heard heard;
    if (sound_ && playback_.pace() == VideoPlayback::Pace::clock) {
        heard = playback_.sound().heard();
    }
    // Silence from the device while sound is on its way (after play, a seek, or a
    // decoder that fell behind) holds the pictures back, for a while; silence past the
    // end of the sound, or where the stream has none, leaves them to the steady clock.
    const auto now = Clock::now();
    // Run on without the device, the pictures would stand again once its sound came out
    // behind them: play waits until it has said how far it is, for a while.
    if (awaitingDevice_ && (heard.lately || now - soundingAt_ >= longestSilent)) {
        awaitingDevice_ = false;
        anchor_ = now;
    }
    if (heard.sounding) {
        soundingAt_ = now;
    }
    const bool soundComing = !soundEnded_ || playback_.sound().filledBytes() > 0 ||
                             pendingSoundBytes_ > 0;
    const bool following = heard.lately && heard.audible &&
                           (heard.sounding || (soundComing && now - soundingAt_ < longestSilent));
    if (following != followingSound_) {
        baseMicroseconds_ = clock();
        anchor_ = Clock::now();
        followingSound_ = following;
    }
    heard_ = heard;
}

PlaybackLoop::Clock::time_point PlaybackLoop::step() {
    followSound();
    feedSound();
    const auto soon = Clock::now() + longestSleep;
    if (playback_.pace() == VideoPlayback::Pace::asDecoded) {
        // What is next is due as soon as it is decoded: the clock moves on to it.
        ahead_.waitForPicture(soon);
        const std::optional<qint64> next = ahead_.nextAt();
        if (next || ahead_.ended()) {
            baseMicroseconds_ = std::max(
                baseMicroseconds_, next ? *next : std::max(ahead_.endsAt(), soundEndMicroseconds_));
        }
        anchor_ = Clock::now();
    }
    const qint64 now = clock();
    ahead_.setClock(now, true);
    if (const std::optional<qint64> next = ahead_.nextAt()) {
        if (*next > now) {
            return std::min(soon, Clock::now() + microseconds(*next - now));
        }
        std::optional<PicturesAhead::Picture> picture = ahead_.take();
        // One that came late is left out: the time goes to those after it.
        if (picture && (picture->at >= now - lateness || showsLate(ahead_.nextAt(), now))) {
            showAhead(std::move(*picture));
        }
        return Clock::now();
    }
    if (!ahead_.ended()) {
        return std::min(soon, Clock::now() + pictureWait);
    }
    const qint64 end = std::max(ahead_.endsAt(), sound_ ? soundEndMicroseconds_ : 0);
    if ((!sound_ || soundEnded_) && now >= end) {
        endPlaying();
    }
    return soon;
}

bool PlaybackLoop::showsLate(std::optional<qint64> laterAt, qint64 now) const {
    return !(laterAt && *laterAt <= now) && ahead_.shownFor() >= longestLeftOut;
}

void PlaybackLoop::showAhead(PicturesAhead::Picture picture) {
    // Its decoded picture went once it was converted.
    av_frame_unref(shown_);
    shownAt_ = picture.at;
    if (!picture.image.isNull()) {
        playback_.publish({std::move(picture.image), std::max<qint64>(picture.at, 0) / 1000});
        ahead_.pictureShown();
    }
}

void PlaybackLoop::startPlaying() {
    if (!decoder_ && !openPlaybackDecoders()) {
        return;
    }
    if (!positioned_ || atEnd_) {
        seekTo(atEnd_ ? 0 : baseMicroseconds_);
    }
    anchor_ = Clock::now();
    playing_ = true;
    ahead_.setClock(baseMicroseconds_, !sought_);
    // What the device said before the pause is no time to go by.
    followingSound_ = false;
    soundingAt_ = anchor_;
    awaitingDevice_ = sound_ && playback_.pace() == VideoPlayback::Pace::clock;
}

void PlaybackLoop::pausePlaying() {
    baseMicroseconds_ = clock();
    playing_ = false;
    ahead_.setClock(baseMicroseconds_, false);
}

void PlaybackLoop::endPlaying() {
    pausePlaying();
    atEnd_ = true;
    // What the device still holds is of the end: play starts again from the start, and the
    // device must not resume with it before that seek is made.
    playback_.sound().restart();
    pendingSound_.clear();
    pendingSoundBytes_ = 0;
    playback_.endedPlaying(serial_);
    if (!playback_.isStopped() && playback_.observer().ended) {
        playback_.observer().ended();
    }
}

bool PlaybackLoop::openPlaybackDecoders() {
    decoder_ = VideoDecoder::open(source_->videoStream(), sizing_, playback_.budget());
    if (!decoder_) {
        endPlaying();
    }
    return decoder_ != nullptr;
}

void PlaybackLoop::seekTo(qint64 position) {
    // The decoder is this thread's until the picture sought is shown.
    ahead_.hold();
    if (!decoder_ && !openPlaybackDecoders()) {
        return;
    }
    ahead_.clear();
    position = std::clamp<qint64>(position, 0, source_->durationMs() * 1000);
    const AVStream* video = source_->videoStream();
    {
        std::lock_guard lock(readMutex_);
        source_->seek(
            av_rescale_q(originMicroseconds_ + position, {1, 1'000'000}, video->time_base));
        videoPackets_.clear();
        soundPackets_.clear();
        fileEnded_ = false;
    }
    decoder_->flush();
    sentUntil_ = std::numeric_limits<qint64>::min();
    skip_.reset();
    if (skipping_) {
        skipping_ = false;
        decoder_->skipUnreferenced(false);  // the picture asked for may be one of those
    }
    av_frame_unref(next_);
    av_frame_unref(shown_);
    videoEnded_ = drained_ = false;
    if (sound_) {
        sound_->flush();
    }
    playback_.sound().restart();
    pendingSound_.clear();
    pendingSoundBytes_ = 0;
    soundEnded_ = false;
    soundEndMicroseconds_ = position;
    soundFrom_ = position;
    atEnd_ = false;
    positioned_ = true;
    baseMicroseconds_ = position;
    sought_ = position;
}

void PlaybackLoop::seekOn() {
    // Decodes on for a while, but hands over to a newer command at once: play, pause, or
    // the slider dragged on.
    constexpr auto slice = milliseconds(40);
    const auto until = Clock::now() + slice;
    const qint64 position = *sought_;
    while (!playback_.hasCommandsAfter(serial_) && Clock::now() < until) {
        decodeNext();
        if (!next_->buf[0]) {
            // The last picture holds the time sought, if any came.
            showSoughtPicture(shown_, shownAt_);
            return;
        }
        if (nextAt_ > position) {
            // The picture before this one holds the time sought; it is this one when the
            // video starts after it.
            if (shown_->buf[0]) {
                showSoughtPicture(shown_, shownAt_);
            } else {
                showSoughtPicture(next_, nextAt_);
                av_frame_unref(next_);
            }
            return;
        }
        av_frame_unref(shown_);
        av_frame_move_ref(shown_, next_);
        shownAt_ = nextAt_;
    }
}

void PlaybackLoop::showSoughtPicture(const AVFrame* picture, qint64 at) {
    sought_.reset();
    anchor_ = Clock::now();
    soundingAt_ = anchor_;
    if (picture->buf[0]) {
        show(picture, at);
    }
    ahead_.setClock(clock(), playing_);
    ahead_.resume();
}

void PlaybackLoop::decodeNext() {
    while (!next_->buf[0] && !videoEnded_ && !playback_.isStopped()) {
        const auto received = decoder_->receive(next_);
        if (received == VideoDecoder::Received::picture) {
            timeNextPicture();
            if (skip_ && nextAt_ >= skip_->keyAt) {
                skipTakes_ = duration_cast<microseconds>(Clock::now() - skip_->madeAt).count();
                skip_.reset();
            } else if (skip_ && nextAt_ > skip_->passedFrom) {
                // It leads the key picture skipped to, and refers to pictures passed over.
                av_frame_unref(next_);
                continue;
            }
            return;
        }
        if (received == VideoDecoder::Received::ended || drained_) {
            videoEnded_ = true;
            return;
        }
        AVPacket* packet = nextPacket(true);
        drained_ = packet == nullptr;
        if (packet) {
            sentUntil_ = std::max(sentUntil_, packetTime(packet).value_or(sentUntil_));
        }
        const auto sent = decoder_->send(packet);
        av_packet_free(&packet);
        if (sent == VideoDecoder::Sent::refused) {
            videoEnded_ = true;
        }
    }
}

void PlaybackLoop::keepUp(qint64 lag, qint64 now) {
    const bool behind = lag > lateness;
    if (behind != skipping_) {
        skipping_ = behind;
        decoder_->skipUnreferenced(behind);
    }
    if (lag > keyPictureLag && !skip_) {
        skipToKeyPicture(now);
    }
}

std::optional<qint64> PlaybackLoop::packetTime(const AVPacket* packet) const {
    const qint64 timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return timestamp == AV_NOPTS_VALUE
               ? std::optional<qint64>()
               : toMicroseconds(timestamp, source_->videoStream()->time_base) -
                     originMicroseconds_;
}

void PlaybackLoop::skipToKeyPicture(qint64 clockNow) {
    // A key picture comes out of the decoder some time after it is handed over, longer on
    // a busy machine, and no picture after it comes before it: one due much later stands
    // the picture on screen until then, one due much earlier comes late again and the skip
    // never catches up. One due in between is waited for, decoding on and showing what
    // comes meanwhile: the time to the next one draws nearer as the clock runs.
    const qint64 givenAt = clockNow + skipTakes_;
    const qint64 earliest = givenAt - keyPictureEarly;
    std::lock_guard lock(readMutex_);
    // Reads on as far as then, keeping what it reads.
    const auto keyPicture = [&] {
        return std::find_if(videoPackets_.packets.begin(), videoPackets_.packets.end(),
                            [&](const AVPacket* packet) {
                                return (packet->flags & AV_PKT_FLAG_KEY) &&
                                       packetTime(packet).value_or(givenAt) >= earliest;
                            });
    };
    auto found = keyPicture();
    while (found == videoPackets_.packets.end() && !playback_.isStopped() && queuePacket() &&
           videoPackets_.bytes < videoReadAheadBytes &&
           (videoPackets_.packets.empty() ||
            packetTime(videoPackets_.packets.back()).value_or(givenAt) <= givenAt)) {
        found = keyPicture();
    }
    if (found == videoPackets_.packets.end() || found == videoPackets_.packets.begin() ||
        packetTime(*found).value_or(givenAt) > givenAt) {
        return;
    }
    // Pictures from it on refer to none before it, but those that lead it. The decoder is
    // not flushed: what it is decoding still comes, and shows while it starts on the key
    // picture, which would otherwise come as late as a picture decoded on its own.
    skip_ = Skip{Clock::now(), sentUntil_, packetTime(*found).value_or(givenAt)};
    while (videoPackets_.packets.front() != *found) {
        AVPacket* passed = videoPackets_.pop();
        av_packet_free(&passed);
    }
}

bool PlaybackLoop::queuePacket() {
    if (fileEnded_) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet || !source_->read(packet)) {
        av_packet_free(&packet);
        fileEnded_ = true;
        return false;
    }
    if (packet->stream_index == source_->videoStream()->index) {
        videoPackets_.push(packet);
    } else if (sound_) {
        soundPackets_.push(packet);
        while (soundPackets_.bytes > soundReadAheadBytes) {
            AVPacket* oldest = soundPackets_.pop();
            av_packet_free(&oldest);
        }
    } else {
        av_packet_free(&packet);
    }
    return true;
}

void PlaybackLoop::feedSound() {
    if (!sound_) {
        return;
    }
    SoundBuffer& device = playback_.sound();
    const SoundFormat& format = *playback_.soundFormat();
    while (!playback_.isStopped()) {
        while (!pendingSound_.empty()) {
            PendingSound& pending = pendingSound_.front();
            const qint64 taken =
                device.write(pending.samples.constData(), pending.samples.size(), pending.at);
            pending.samples.remove(0, taken);
            pending.at += format.microsecondsOf(taken);
            pendingSoundBytes_ -= taken;
            if (!pending.samples.isEmpty()) {
                return;
            }
            pendingSound_.pop_front();
        }
        if (soundEnded_ || device.filledBytes() >= format.bytesFor(soundAhead)) {
            return;
        }
        AVPacket* packet = nextPacket(false);
        if (!packet && !soundPacketsEnded()) {
            return;  // the pictures read ahead fill their queue: sound waits for them
        }
        soundEnded_ = packet == nullptr;
        for (SoundDecoder::Chunk& chunk : sound_->decode(packet)) {
            queueSound(std::move(chunk.samples),
                       chunk.timed ? std::optional(chunk.startMicroseconds - originMicroseconds_)
                                   : std::nullopt);
        }
        av_packet_free(&packet);
        if (playback_.pace() == VideoPlayback::Pace::asDecoded) {
            pendingSound_.clear();  // no device keeps time with it
            pendingSoundBytes_ = 0;
        }
    }
}

void PlaybackLoop::queueSound(QByteArray samples, std::optional<qint64> start) {
    const SoundFormat& format = *playback_.soundFormat();
    qint64 at = start.value_or(soundEndMicroseconds_);
    // When the device will play what is handed over now: while it keeps the time, right
    // after the sound handed over before (the stream's own gaps and overlaps are evened
    // out); otherwise by the clock, after all that it and the buffer hold.
    // Nothing before the position sought is heard: the file's sound after a seek starts
    // at the key picture before it.
    // What the device last said before a pause still holds when play resumes, until it says
    // again: it kept the sound it held meanwhile, and plays on from there.
    const bool said = heard_.lately || (awaitingDevice_ && heard_.microseconds);
    const bool audible = said && heard_.audible;
    const qint64 heard = std::max(
        soundFrom_,
        audible ? soundEndMicroseconds_
                : clock() +
                      format.microsecondsOf(playback_.sound().filledBytes() + pendingSoundBytes_) +
                      (said ? heard_.heldMicroseconds : 0));
    soundEndMicroseconds_ = at + format.microsecondsOf(samples.size());
    if (at < heard - soundTolerance || at < soundFrom_) {
        const qint64 cut = std::min<qint64>(samples.size(), format.bytesFor(heard - at));
        samples.remove(0, cut);
        at += format.microsecondsOf(cut);
    } else if (at > heard + soundTolerance) {
        const qint64 gap = std::min(at - heard, audible ? longestSilence : soundAhead);
        QByteArray silence(format.bytesFor(gap),
                           format.sample == SoundFormat::Sample::unsigned8 ? '\x80' : '\0');
        pendingSoundBytes_ += silence.size();
        pendingSound_.push_back({std::move(silence), at - gap});
    }
    if (!samples.isEmpty()) {
        pendingSoundBytes_ += samples.size();
        pendingSound_.push_back({std::move(samples), at});
    }
}

void PlaybackLoop::show(const AVFrame* picture, qint64 at) {
    QImage image = converter_.convert(picture, shownBox());
    if (picture != shown_) {
        av_frame_unref(shown_);
        av_frame_ref(shown_, picture);
        shownAt_ = at;
    }
    if (!image.isNull()) {
        playback_.publish({std::move(image), std::max<qint64>(at, 0) / 1000});
        ahead_.pictureShown();
    }
}

bool PlaybackLoop::soundPacketsEnded() {
    std::lock_guard lock(readMutex_);
    return fileEnded_ && soundPackets_.packets.empty();
}

AVPacket* PlaybackLoop::nextPacket(bool video) {
    std::lock_guard lock(readMutex_);
    PacketQueue& wanted = video ? videoPackets_ : soundPackets_;
    if (AVPacket* queued = wanted.pop()) {
        return queued;
    }
    const int videoIndex = source_->videoStream()->index;
    while (!fileEnded_) {
        AVPacket* packet = av_packet_alloc();
        if (!packet || !source_->read(packet)) {
            av_packet_free(&packet);
            fileEnded_ = true;
            break;
        }
        const bool isVideo = packet->stream_index == videoIndex;
        if (isVideo == video) {
            return packet;
        }
        if (!isVideo && !sound_) {
            av_packet_free(&packet);
            continue;
        }
        (isVideo ? videoPackets_ : soundPackets_).push(packet);
        if (isVideo && videoPackets_.bytes > videoReadAheadBytes) {
            return nullptr;
        }
        while (soundPackets_.bytes > soundReadAheadBytes) {
            AVPacket* oldest = soundPackets_.pop();
            av_packet_free(&oldest);
        }
    }
    return nullptr;
}

void PlaybackLoop::timeNextPicture() {
    const qint64 timestamp = next_->best_effort_timestamp;
    const qint64 at =
        timestamp == AV_NOPTS_VALUE
            ? nextAt_ + pictureInterval_
            : toMicroseconds(timestamp, source_->videoStream()->time_base) - originMicroseconds_;
    if (at - nextAt_ > 0 && at - nextAt_ < 1'000'000) {
        pictureInterval_ = at - nextAt_;
    }
    nextAt_ = at;
}

QSize PlaybackLoop::shownBox() const {
    const QSize box = shownSize_.isEmpty() ? defaultShownSize : shownSize_;
    // Pictures are turned after they are converted.
    return rotation_ % 180 == 0 ? box : box.transposed();
}

}  // namespace sorvela
