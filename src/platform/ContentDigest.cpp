/*
 * Keeps an XXH3 128-bit streaming state behind a heap-held State, so the xxhash header stays out
 * of ContentDigest.h. add() feeds bytes and counts them, and value() reads the digest without
 * ending the stream.
 */
#include "platform/ContentDigest.h"

#include <xxhash.h>

#include <new>

namespace sorvela {

struct ContentDigest::State {
    XXH3_state_t* hash = XXH3_createState();
    State() {
        // XXH3_createState gives null when allocation fails; throwing here means no State ever
        // holds a null hash.
        if (hash == nullptr) {
            throw std::bad_alloc();
        }
        XXH3_128bits_reset(hash);
    }
    ~State() { XXH3_freeState(hash); }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {}

ContentDigest::~ContentDigest() = default;

void ContentDigest::add(const void* data, size_t size) {
    XXH3_128bits_update(state_->hash, data, size);
    size_ += qint64(size);
}

ContentDigest::Value ContentDigest::value() const {
    const XXH128_hash_t digest = XXH3_128bits_digest(state_->hash);
    return {digest.low64, digest.high64};
}

}  // namespace sorvela
