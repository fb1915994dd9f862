#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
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

// A moment as the locale writes it with an abbreviated date and the time to the second,
// without weekday or time zone: "Dec 14, 2026 at 10:20:31 PM", "14. Dez. 2026 22:20:31".
QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale = QLocale());

}  // namespace Texts
}  // namespace sorvela
