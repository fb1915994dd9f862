// The choice half of PresetStore: which preset is selected and shown, at what strength,
// the hover preview, and the categories open in the panel.

#include <QStringList>

#include <algorithm>

#include "platform/UserDefaults.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {

namespace {
// Key under which the expanded category names are stored as a sorted string list.
const QString expandedKey = QStringLiteral("expandedPresetCategories");
}  // namespace

// Emits only on a real change, but any non-empty id enables the store, so picking the current
// preset again turns a hidden preset back on. A nullopt id leaves isEnabled_ as it is.
void PresetStore::setSelectedID(const std::optional<QString>& id) {
    const bool changed = selectedID_ != id;
    selectedID_ = id;
    if (changed) {
        emit selectedIDChanged();
    }
    // Choosing a preset always shows it, even the one already chosen.
    if (id) {
        setEnabled(true);
    }
}

void PresetStore::setEnabled(bool enabled) {
    if (isEnabled_ == enabled) {
        return;
    }
    isEnabled_ = enabled;
    emit isEnabledChanged();
}

// The value is written to defaults on every call, even when it is unchanged.
void PresetStore::setAmount(double amount) {
    const bool changed = amount_ != amount;
    amount_ = amount;
    if (changed) {
        emit amountChanged();
    }
    // Stored as written; the clamp happens when a preset is derived from it.
    defaults_->setValueSoon(amountKey, amount_);
}

void PresetStore::setHoveredID(const std::optional<QString>& id) {
    if (hoveredID_ == id) {
        return;
    }
    hoveredID_ = id;
    emit hoveredIDChanged();
}

// As with the amount, the set is stored on every call, not only when it changes.
void PresetStore::setExpandedCategories(const QSet<QString>& names) {
    const bool changed = expandedCategories_ != names;
    expandedCategories_ = names;
    if (changed) {
        emit expandedCategoriesChanged();
    }
    // Sorting makes the stored list independent of the set's iteration order.
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());  // plain order: capitals before small letters
    defaults_->setValue(expandedKey, sorted);
}

std::optional<DevelopPreset> PresetStore::selectedPreset() const {
    if (!selectedID_) {
        return std::nullopt;
    }
    return preset(*selectedID_);
}

// Caches the preset derived at amount_, keyed by the selection's revision string and the amount.
// For example, moving the amount from 0.5 to 0.7 derives the preset again, while asking twice at
// 0.7 returns the cached copy.
std::optional<DevelopPreset> PresetStore::appliedPreset() {
    const auto selected = selectedPreset();
    if (!selected) {
        return std::nullopt;
    }
    const QString key = selected->revision().toString();
    if (applied_ && applied_->key == key && applied_->amount == amount_) {
        return applied_->preset;
    }
    applied_ = DerivedCache{key, amount_, selected->atAmount(amount_)};
    return applied_->preset;
}

// A hovered preset wins over the selection, even while the store is disabled. Its cache is keyed
// by id, not revision. A hovered id that no longer resolves falls through to the applied preset.
std::optional<DevelopPreset> PresetStore::activePreset() {
    if (hoveredID_) {
        if (const auto found = preset(*hoveredID_)) {
            if (hovered_ && hovered_->key == *hoveredID_ && hovered_->amount == amount_) {
                return hovered_->preset;
            }
            hovered_ = DerivedCache{*hoveredID_, amount_, found->atAmount(amount_)};
            return hovered_->preset;
        }
    }
    if (isEnabled_) {
        return appliedPreset();
    }
    return std::nullopt;
}

// Steps through imported presets in title order, then built-ins category by category, without
// wrapping. With five presets and the fifth selected, offset +1 gives 5, which the clamp turns
// back to 4. With no selection, or an unknown one, an offset of zero or less picks the last entry
// and a positive offset picks the first.
void PresetStore::selectAdjacent(int offset) {
    QStringList order;
    for (const DevelopPreset& imported : presets_) {
        order.append(imported.id());
    }
    for (const Category& category : builtInCategories_) {
        for (const DevelopPreset& builtIn : category.presets) {
            order.append(builtIn.id());
        }
    }
    if (order.isEmpty()) {
        return;
    }
    const qsizetype position = selectedID_ ? order.indexOf(*selectedID_) : -1;
    qsizetype target = 0;
    if (position >= 0) {
        target = position + offset;
    } else {
        target = offset <= 0 ? order.size() - 1 : 0;
    }
    target = std::clamp<qsizetype>(target, 0, order.size() - 1);
    const QString id = order[target];
    setSelectedID(id);
    // category() searches only built-ins, so stepping onto an imported preset expands nothing.
    if (const auto found = category(id)) {
        QSet<QString> expanded = expandedCategories_;
        expanded.insert(found->name);
        setExpandedCategories(expanded);
    }
}

}  // namespace sorvela
