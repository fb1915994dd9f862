#pragma once

#include <QString>

namespace sorvela {

// The library's keys in the user defaults.
namespace LibraryPreferences {

inline const QString sortOrderKey = QStringLiteral("sortOrder");
inline const QString sortsAscendingKey = QStringLiteral("sortsAscending");
inline const QString hiddenExtensionsKey = QStringLiteral("hiddenExtensions");
inline const QString showsLoupeOverlaysKey = QStringLiteral("showsLoupeOverlays");
inline const QString showsInspectorKey = QStringLiteral("showsInspector");
inline const QString inspectorTabKey = QStringLiteral("inspectorTab");
inline const QString copyDestinationKey = QStringLiteral("copyDestination");
inline const QString copiesIntoDateFoldersKey = QStringLiteral("copiesIntoDateFolders");
inline const QString exportSettingsKey = QStringLiteral("exportSettings");
inline const QString deletesPairedFilesKey = QStringLiteral("deletesPairedFiles");
inline const QString recentFoldersKey = QStringLiteral("recentFolders");
// The last source folder; read once, by the first volume refresh of a launch.
inline const QString lastSourceKey = QStringLiteral("lastSource");
// Whether deleting from a card erases the files rather than moving them to the Trash;
// the settings window writes it.
inline const QString cardDeleteErasesKey = QStringLiteral("cardDeleteErases");

}  // namespace LibraryPreferences
}  // namespace sorvela
