/*
 * Gathers the app's shared thumbnail, preview and metadata services into one LoupeServices.
 */
#include "views/loupe/LoupeServices.h"

#include "services/MetadataService.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"

namespace sorvela {

LoupeServices LoupeServices::shared() {
    return {ThumbnailService::shared(), PreviewService::shared(), MetadataService::shared()};
}

}  // namespace sorvela
