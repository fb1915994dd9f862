#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "platform/ExportMetadataWriter.h"
#include "platform/reading/ReaderProtocol.h"

namespace sorvela {

class ReaderPool;

// The reads of a card file's contents by libraries we do not own, each run in a reader
// process under limits (ReaderPool) rather than in the app: a file that crashes a
// library, or drives it past its memory or time, costs only its reader. Each call has
// the shape of the in-process call it stands for, and a read that fails in its reader
// gives what a file that call refuses gives. Each blocks its thread until its reader
// answers.
namespace CardReads {

// Has the app's readers started in the background so that the first reads find them.
void startReaders();

// The pool the calls below use; tests hand in one with limits of their own.
ReaderPool& pool();
void setPool(ReaderPool* pool);
// From now on every read is answered by `answer` in this process, unbounded: benches hand
// in the readers' own work to weigh what crossing costs. Called before the first read;
// the app never calls it.
void readInThisProcess(std::function<ReaderProtocol::Result(const ReaderProtocol::Request&)> answer);

// ImageProperties::read.
std::optional<QVariantMap> properties(const QString& path, bool isRawFile);
// ImageDecoder::decodeOriginal.
std::optional<QImage> decodeOriginal(const QString& path,
                                     std::optional<int> maxPixelSize = std::nullopt);
// ImageDecoder::storedThumbnail: the stored thumbnail, not yet prepared for display.
std::optional<QImage> storedThumbnail(const QString& path);
// ImageDecoder::previewCostsFullDecode.
bool previewCostsFullDecode(const QString& path, int maxPixelSize);
// ExportMetadataWriter::build.
ExportMetadata exportMetadata(const ExportMetadataWriter::Request& request);

}  // namespace CardReads
}  // namespace sorvela
