#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace sorvela {

// A running XXH3 (128-bit) of bytes as they pass, to tell later whether a device gives
// back what was written to it without keeping a copy of the bytes.
class ContentDigest {
public:
    struct Value {
        quint64 low = 0;
        quint64 high = 0;
        bool operator==(const Value&) const = default;
    };

    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void add(const void* data, size_t size);
    // The digest of everything added so far; more may be added afterwards.
    Value value() const;
    // How many bytes were added.
    qint64 size() const { return size_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    qint64 size_ = 0;
};

}  // namespace sorvela
