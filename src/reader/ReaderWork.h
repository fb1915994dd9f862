#pragma once

#include "platform/reading/ReaderProtocol.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {

// What a reader does with one request: runs the in-process entry point it names. The
// reader process runs it for the app; benches run it in their own process to weigh what
// crossing to a reader costs.
namespace ReaderWork {

// `opened` hears the pixel count a decoded file declares, before its pixels are decoded.
ReaderProtocol::Result answer(const ReaderProtocol::Request& request,
                              const ImageDecoder::DeclaredPixels& opened);

}  // namespace ReaderWork
}  // namespace sorvela
