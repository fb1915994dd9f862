// The JSON files the app keeps: the settings file and "Edits.json".
#include <QBuffer>

#include "FuzzSupport.h"
#include "platform/JsonSettingsFormat.h"
#include "services/EditsFile.h"

// Only settings input that the reader accepts is round-tripped, and the check compares keys alone,
// so values may change in the rewrite while no key may be lost or added.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView input = fuzz::bytes(data, size);
    QByteArray settings = input.toByteArray();
    QBuffer device(&settings);
    device.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (JsonSettingsFormat::read(device, map)) {
        // What was read is written and read back the same.
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        fuzz::require(JsonSettingsFormat::write(out, map));
        QBuffer again(&written);
        again.open(QIODevice::ReadOnly);
        QSettings::SettingsMap reread;
        fuzz::require(JsonSettingsFormat::read(again, reread));
        fuzz::require(reread.keys() == map.keys());
    }
    // The same bytes are then loaded as an edits file, and whatever snapshot that yields is
    // encoded into a second scratch file that must load back with the same number of entries.
    const EditsFile edits(fuzz::writeScratch("Edits.json", input));
    const EditsFile::Snapshot snapshot = edits.load();
    const EditsFile roundTrip(fuzz::writeScratch("Edits-again.json", EditsFile::encode(snapshot)));
    fuzz::require(roundTrip.load().size() == snapshot.size());
    // Clears any ".bad" file beside the scratch path, so that none is left over for the next
    // input.
    QFile::remove(edits.path() + QStringLiteral(".bad"));
    return 0;
}
