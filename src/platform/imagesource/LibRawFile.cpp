#include "platform/imagesource/LibRawFile.h"

#include "platform/imagesource/LibRawInput.h"

#include <QtGlobal>

#include <cstring>

namespace sorvela {
namespace {

// Decoders whose data spends at least one bit on every pixel: Huffman or lossless JPEG
// differences coded pixel by pixel, and samples packed at a fixed width. Others (lossy
// and deflated DNG, Canon's CR3 and CRW codings, Fujifilm's compression, …) can code a
// flat area in less, and are not weighed.
constexpr const char* pixelByPixelDecoders[] = {
    "nikon_load_raw()",       "nikon_14bit_load_raw()", "lossless_jpeg_load_raw()",
    "lossless_dng_load_raw()", "packed_dng_load_raw()",  "packed_load_raw()",
    "unpacked_load_raw()",     "eight_bit_load_raw()",   "pentax_load_raw()",
    "sony_arw_load_raw()",     "sony_arw2_load_raw()",   "panasonic_load_raw()",
};

bool codesEveryPixel(const char* decoder) {
    for (const char* known : pixelByPixelDecoders) {
        if (decoder && std::strcmp(decoder, known) == 0) {
            return true;
        }
    }
    return false;
}

// LibRaw reports damaged data on stderr by default, and goes on with what it could read.
void noteDamagedData(void* file, const char*, const int) {
    *static_cast<bool*>(file) = true;
}

}  // namespace

LibRawFile::LibRawFile() {
    set_dataerror_handler(noteDamagedData, &damaged_);
}

LibRawFile::~LibRawFile() {
    // LibRaw keeps a pointer to its input; it lets go of it before the input goes.
    recycle_datastream();
}

bool LibRawFile::open(const QString& path) {
    input_ = LibRawInput::open(path);
    return input_ && open_datastream(input_.get()) == LIBRAW_SUCCESS && !input_->failed();
}

bool LibRawFile::readFailed() const {
    return damaged_ || (input_ && input_->failed());
}

bool LibRawFile::holdsDeclaredRawData() {
    if (!input_) {
        return false;
    }
    const qint64 fileSize = qint64(input_->size());
    const qint64 dataOffset = qint64(libraw_internal_data.unpacker_data.data_offset);
    // Unpacking starts by seeking there.
    if (dataOffset < 0 || dataOffset >= fileSize) {
        return false;
    }
    libraw_decoder_info_t decoder{};
    if (get_decoder_info(&decoder) != LIBRAW_SUCCESS ||
        !codesEveryPixel(decoder.decoder_name)) {
        return true;
    }
    // Tiled files may keep their data anywhere in the file, so the whole file is weighed.
    const qint64 pixels = qint64(imgdata.sizes.raw_width) * imgdata.sizes.raw_height;
    return pixels <= fileSize * 8;
}

void LibRawFile::useCameraWhiteBalance() {
    libraw_output_params_t& params = imgdata.params;
    const libraw_colordata_t& color = imgdata.color;
    // LibRaw marks a file that says its camera balanced automatically, but not by how
    // much, with a negative first multiplier.
    if (color.cam_mul[0] >= 0) {
        params.use_camera_wb = 1;
        return;
    }
    params.use_camera_wb = 0;
    // The camera's own daylight multipliers where the file lists them; else LibRaw keeps
    // the daylight balance of the camera's colour matrix.
    const int* daylight = color.WB_Coeffs[LIBRAW_WBI_Daylight];
    if (daylight[0] > 0 && daylight[1] > 0 && daylight[2] > 0) {
        for (int channel = 0; channel < 4; ++channel) {
            params.user_mul[channel] = float(daylight[channel]);
        }
    }
}

}  // namespace sorvela
