#pragma once

namespace sorvela::HevcDecoder {

// Makes libheif decode HEVC images on the thread that asks for them. libheif's own
// HEVC decoder hands the work of each image to a helper thread of libde265 and waits
// for it, which gains nothing, and waits for ever when no thread could be started for
// it (the system had none left to give). Pictures coded deeper than 8 bits come rounded
// to 8. A stream declaring a picture past the largest any decode may take is refused, and
// so is one holding more than one picture, or one not coded to stand on its own
// (HevcItemStream).
// Call before the first decode; later calls do nothing.
void install();

}  // namespace sorvela::HevcDecoder
