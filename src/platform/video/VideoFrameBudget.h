#pragma once

#include <QtGlobal>

#include <memory>

struct AVCodecContext;

namespace sorvela {

// What the decoded pictures of every video being read may take at once, in bytes. A
// decoder holds its reference pictures, those it reorders and those its threads are
// decoding; a stream may ask for more of them than its picture size suggests, so each
// picture buffer a decoder takes is counted here, weighed by its pixel format's depth and
// chroma and by what its decoder keeps beside it, and one past the budget fails that
// decode.
//
// A video stepped away from lets its pictures go only once its thread has noticed, so a
// decoder that finds the budget taken waits while a playback being stopped still holds
// part of it; it never waits for pictures a playback still going holds, its own included.
class VideoFrameBudget {
public:
    // Room for honest 4K video of every pixel format cameras record, with the pictures
    // its decoder's threads hold; not for two such videos decoded at once.
    static constexpr qint64 totalBytes = 640LL << 20;

    // What a decoder of `codec` (an AVCodecID) holds for a picture of `format` (an
    // AVPixelFormat) and `size`.
    static qint64 pictureBytes(int codec, int format, int width, int height);

    // The share of one playback: ended with it. Stopping it lets others wait for what it
    // still holds, and fails its own further takes.
    class Account {
    public:
        Account();
        ~Account();
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;

        // Makes `decoder` take its picture buffers through this account.
        void attach(AVCodecContext* decoder);
        void stop();
        qint64 heldBytes() const;
        // Counts `bytes` of pictures held beside the decoders' own, if the budget has room
        // for them now; never waits.
        bool tryTake(qint64 bytes);
        void give(qint64 bytes);

        struct State;

    private:
        std::shared_ptr<State> state_;
    };

    // What the pictures of every decoder hold now.
    static qint64 heldBytes();
};

}  // namespace sorvela
