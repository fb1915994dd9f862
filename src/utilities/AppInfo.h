#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sorvela {

// What the About panel and the sidebar footer show about the application.
namespace AppInfo {

// The short version and the build number, as in "1.4 (27)". A part the build did not
// provide is written "?".
QString version();
QString versionText(const std::optional<QString>& shortVersion,
                    const std::optional<QString>& buildNumber);

QString applicationName();
QString makerName();
// The maker's support page, as shown and as a link target.
QString supportAddress();
QUrl supportURL();

// The About panel's credits as rich text: "Made by <maker>", then the support address
// as a link, centred and small (the panel gives them its secondary text colour).
QString aboutCredits();

}  // namespace AppInfo
}  // namespace sorvela
