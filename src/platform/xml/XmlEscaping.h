#pragma once

#include <QByteArray>
#include <QString>

namespace sorvela::XmlEscaping {

// Character data as UTF-8 with "&", "<" and ">" written as references.
QByteArray text(const QString& value);

// An attribute value as UTF-8 for the given quote character. Tabs and line breaks are
// written as character references, since a reader turns literal ones into spaces.
QByteArray attributeValue(const QString& value, char quote);

}  // namespace sorvela::XmlEscaping
