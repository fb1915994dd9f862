#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace sorvela {

// User-facing texts. The English text is its own localisation key.
namespace Texts {

QString localized(const char* english);

// Fills the placeholders "%@", "%lld" and "%d" of `pattern` in order with `arguments`.
QString format(const QString& pattern, const QStringList& arguments);

// A byte count as a file manager shows it: decimal units, "Zero KB" for nothing,
// bytes below one kilobyte, whole kilobytes, then one and two decimals.
QString byteCount(qint64 bytes);

}  // namespace Texts
}  // namespace sorvela
