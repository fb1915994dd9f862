// Our own reader of CR3 box structure, which stands between card files and the RAW and
// metadata libraries.
#include "FuzzSupport.h"
#include "platform/imagesource/Cr3Container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QString path = fuzz::writeScratch("photo.CR3", fuzz::bytes(data, size));
    const Cr3Container::Layout layout = Cr3Container::layoutOf(path);
    const auto contents = Cr3Container::read(path);
    fuzz::require(!contents || layout == Cr3Container::Layout::sound);
    return 0;
}
