#pragma once

#include <QString>

#include <libraw/libraw.h>

#include <memory>

namespace sorvela {

class LibRawInput;

// LibRaw over one file, read through LibRawInput. It can also weigh the raw data the
// file's header declares against the bytes the file holds before any of it is unpacked.
class LibRawFile final : public LibRaw {
public:
    LibRawFile();
    ~LibRawFile() override;

    // False when the file cannot be opened or LibRaw does not know it.
    bool open(const QString& path);
    // Whether a read found the file cut or failing since it was opened, or LibRaw found its
    // data damaged: what LibRaw gave since is not the file's, even when it reported success.
    // A CR3 whose pixel data was cut away unpacks "successfully" to a black frame.
    bool readFailed() const;

    // False when the raw data cannot be in the file: it would start past the end, or the
    // file is too short for the pixels it declares at the fewest bits the file's coding
    // can spend on each. LibRaw would otherwise allocate the declared image and read on
    // past the end: a stripped NEF of 6 KB declaring 20000 × 20000 pixels costs
    // gigabytes and half a minute, and gives noise.
    bool holdsDeclaredRawData();

    // Balances the colours as the camera did when it recorded how: its as-shot
    // multipliers. A camera left on automatic balance may record none (Canon's EOS D30);
    // LibRaw would then guess a grey world and the photo would turn cool and grey beside
    // its own preview, so it gets the camera's daylight balance instead.
    void useCameraWhiteBalance();

private:
    std::unique_ptr<LibRawInput> input_;
    bool damaged_ = false;
};

}  // namespace sorvela
