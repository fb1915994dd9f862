/*
 * Builds the version and credit strings shown about the application. Build-time texts become
 * optional values, and a missing part prints as "?". The credits join a localized line and the
 * support link into centred HTML, escaping each inserted piece.
 */
#include "utilities/AppInfo.h"

#include "BuildInfo.h"
#include "platform/Texts.h"

namespace sorvela::AppInfo {

namespace {

// An empty build text counts as absent, so versionText prints "?" instead of leaving an empty
// slot.
std::optional<QString> nonEmpty(const char* text) {
    const QString value = QString::fromUtf8(text);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

QString version() {
    return versionText(nonEmpty(buildinfo::version), nonEmpty(buildinfo::buildNumber));
}

QString versionText(const std::optional<QString>& shortVersion,
                    const std::optional<QString>& buildNumber) {
    const QString unknown = QStringLiteral("?");
    return QStringLiteral("%1 (%2)").arg(shortVersion.value_or(unknown),
                                          buildNumber.value_or(unknown));
}

QString applicationName() { return QStringLiteral("Sorvela"); }

QString makerName() { return QStringLiteral("the Sorvela developers"); }

QString supportAddress() { return QStringLiteral("sorvela.app/support"); }

QUrl supportURL() { return QUrl(QStringLiteral("https://sorvela.app/support")); }

QString aboutCredits() {
    const QString madeBy = Texts::localized("Made by ") + makerName();
    // Each argument is HTML-escaped so that characters such as "&" in the translation or the
    // encoded URL cannot break the markup.
    return QStringLiteral("<p align=\"center\"><small>%1<br><a href=\"%2\">%3</a></small></p>")
        .arg(madeBy.toHtmlEscaped(), supportURL().toString(QUrl::FullyEncoded).toHtmlEscaped(),
             supportAddress().toHtmlEscaped());
}

}  // namespace sorvela::AppInfo
