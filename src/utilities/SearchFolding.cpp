#include "utilities/SearchFolding.h"

namespace sorvela::SearchFolding {

QString fold(QStringView text) {
    // Plain ASCII needs no decomposition; most file names are plain ASCII.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return text.toString().toCaseFolded();
    }
    // Compatibility decomposition splits accents off their letters (and full-width
    // forms into plain ones); dropping the marks leaves the base letters.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Mark_SpacingCombining) {
            continue;
        }
        folded.append(c);
    }
    return folded.toCaseFolded();
}

}  // namespace sorvela::SearchFolding
