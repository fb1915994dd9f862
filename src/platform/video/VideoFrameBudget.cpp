#include "platform/video/VideoFrameBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <condition_variable>
#include <mutex>

namespace sorvela {

struct VideoFrameBudget::Account::State {
    // Both under the budget's mutex.
    qint64 held = 0;
    bool stopped = false;
};

namespace {

using State = VideoFrameBudget::Account::State;

// Read by decoders' threads that may outlive any object: never destroyed.
struct Budget {
    std::mutex mutex;
    std::condition_variable released;
    qint64 held = 0;
    qint64 heldByStopped = 0;
};

Budget& budget() {
    static auto* shared = new Budget;
    return *shared;
}

bool take(State& account, qint64 bytes) {
    Budget& all = budget();
    std::unique_lock lock(all.mutex);
    for (;;) {
        if (account.stopped) {
            return false;
        }
        if (all.held + bytes <= VideoFrameBudget::totalBytes) {
            all.held += bytes;
            account.held += bytes;
            return true;
        }
        if (all.heldByStopped == 0) {
            return false;
        }
        all.released.wait(lock);
    }
}

void give(State& account, qint64 bytes) {
    Budget& all = budget();
    {
        std::lock_guard lock(all.mutex);
        all.held -= bytes;
        account.held -= bytes;
        if (account.stopped) {
            all.heldByStopped -= bytes;
        }
    }
    all.released.notify_all();
}

// One picture buffer counted against an account, handed back with the buffer.
struct Hold {
    AVBufferRef* buffer;
    std::shared_ptr<State> account;
    qint64 bytes;
};

void release(void* opaque, uint8_t*) {
    auto* hold = static_cast<Hold*>(opaque);
    av_buffer_unref(&hold->buffer);
    give(*hold->account, hold->bytes);
    delete hold;
}

int takeBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) {
    const auto& account = *static_cast<std::shared_ptr<State>*>(decoder->opaque);
    const qint64 bytes = VideoFrameBudget::pictureBytes(decoder->codec_id, frame->format,
                                                        frame->width, frame->height);
    if (bytes <= 0) {
        return AVERROR(EINVAL);
    }
    if (!take(*account, bytes)) {
        return AVERROR(ENOMEM);
    }
    const int result = avcodec_default_get_buffer2(decoder, frame, flags);
    if (result < 0) {
        give(*account, bytes);
        return result;
    }
    // The frame's first buffer stands for the whole picture: its planes' buffers go with it.
    auto* hold = new Hold{frame->buf[0], account, bytes};
    frame->buf[0] = av_buffer_create(hold->buffer->data, hold->buffer->size, release, hold, 0);
    if (!frame->buf[0]) {
        frame->buf[0] = hold->buffer;
        give(*account, bytes);
        delete hold;
        av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    return 0;
}

}  // namespace

qint64 VideoFrameBudget::pictureBytes(int codec, int format, int width, int height) {
    const int samples = av_image_get_buffer_size(AVPixelFormat(format), width, height, 1);
    if (samples <= 0) {
        return 0;
    }
    // H.264 and HEVC decoders keep each picture's motion vectors and modes beside it, up
    // to a byte a pixel.
    const bool predicted = codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC;
    return samples + (predicted ? qint64(width) * height : 0);
}

VideoFrameBudget::Account::Account() : state_(std::make_shared<State>()) {}

VideoFrameBudget::Account::~Account() {
    stop();
}

void VideoFrameBudget::Account::attach(AVCodecContext* decoder) {
    // The decoder is freed before this account; pictures it handed out keep the state.
    decoder->opaque = &state_;
    decoder->get_buffer2 = takeBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // Until told that this may be called from any thread, libavcodec hands each frame
    // thread's request for a picture buffer to the thread feeding the decoder, and the
    // frame thread waits: decoding then stands still while the playback sleeps until a
    // picture is due or converts one. The budget is kept under a mutex.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decoder->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

void VideoFrameBudget::Account::stop() {
    Budget& all = budget();
    {
        std::lock_guard lock(all.mutex);
        if (state_->stopped) {
            return;
        }
        state_->stopped = true;
        all.heldByStopped += state_->held;
    }
    all.released.notify_all();
}

bool VideoFrameBudget::Account::tryTake(qint64 bytes) {
    Budget& all = budget();
    std::lock_guard lock(all.mutex);
    if (state_->stopped || all.held + bytes > totalBytes) {
        return false;
    }
    all.held += bytes;
    state_->held += bytes;
    return true;
}

void VideoFrameBudget::Account::give(qint64 bytes) {
    sorvela::give(*state_, bytes);
}

qint64 VideoFrameBudget::Account::heldBytes() const {
    std::lock_guard lock(budget().mutex);
    return state_->held;
}

qint64 VideoFrameBudget::heldBytes() {
    std::lock_guard lock(budget().mutex);
    return budget().held;
}

}  // namespace sorvela
