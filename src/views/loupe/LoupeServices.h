#pragma once

namespace sorvela {

class MetadataService;
class PreviewService;
class ThumbnailService;

// The image and metadata services the loupe reads through: the app's shared ones, or
// services of their own in tests that count decodes.
struct LoupeServices {
    ThumbnailService& thumbnails;
    PreviewService& previews;
    MetadataService& metadata;

    static LoupeServices shared();
};

}  // namespace sorvela
