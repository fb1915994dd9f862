#pragma once

#include <QByteArrayView>
#include <QSize>

#include <optional>

namespace sorvela::HevcConfiguration {

// The picture size the sequence parameter sets of an HEVC decoder configuration (the
// payload of an "hvcC" box) declare: the size the decoder allocates, padding included,
// which may be larger than the image the file says it holds. The largest when there are
// several; sides past what an int holds come back as the largest int. None when the
// configuration holds no readable sequence parameter set.
std::optional<QSize> codedSize(QByteArrayView configuration);

}  // namespace sorvela::HevcConfiguration
