/*
 * Reads a whole file into one shared, read-only buffer through a FileReader. Files that are empty,
 * too large, or whose read fails part way give no buffer.
 */
#include "platform/imagesource/FileBytes.h"

#include "platform/imagesource/FileReader.h"

namespace sorvela {

std::shared_ptr<const FileBytes> FileBytes::read(const QString& path) {
    const auto reader = FileReader::open(path);
    return reader ? read(*reader) : nullptr;
}

std::shared_ptr<const FileBytes> FileBytes::read(const FileReader& reader) {
    // The size is the one the reader took when it opened the file. If the file has since shrunk,
    // the read below fails rather than returning fewer bytes.
    if (reader.size() <= 0 || reader.size() > maximumSize) {
        return nullptr;
    }
    auto content = reader.read(0, reader.size());
    if (!content) {
        return nullptr;
    }
    auto bytes = std::make_shared<FileBytes>();
    bytes->path_ = reader.path();
    bytes->bytes_ = std::move(*content);
    return bytes;
}

}  // namespace sorvela
