#pragma once

#include <QImage>

#include <cstddef>
#include <memory>

namespace sorvela::PixelMemory {

// A new, uninitialised image whose pixels the kernel backs with huge pages when it is
// large. A 24-megapixel image is 96 MB: in 4 KiB pages its first writes take 24,000
// page faults, which cost a decode or a render as much as a third of its time and
// stall every thread that writes it at once; in 2 MiB pages they take fifty. Small
// images are plain QImages. A null image when the memory cannot be had.
QImage image(int width, int height, QImage::Format format);

// In a reader process: large images are made from then on in memory files of their own,
// so that their pixels can be handed to the app as they lie, without a copy. Such memory
// gets no huge pages.
void makeImagesShareable();
// The memory file that holds `image`'s pixels from its first byte, when image() made it
// shareable; -1 otherwise. The descriptor stays the image's.
int shareableDescriptor(const QImage& image);

// `count` bytes in the same kind of memory, uninitialised, for pixel buffers of our own.
struct FreeDeleter {
    void operator()(void* memory) const;
};
std::unique_ptr<std::byte[], FreeDeleter> bytes(std::size_t count);

}  // namespace sorvela::PixelMemory
