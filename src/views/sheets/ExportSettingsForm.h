#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "models/ExportSettings.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

namespace sorvela {

class SegmentedControl;

// The rows of the export options: format, quality or bit depth, size, whether the look
// is applied and whether the location is kept. It shows one `ExportSettings` value and
// announces every change the user makes at once; it stores nothing itself.
class ExportSettingsForm : public QWidget {
    Q_OBJECT

public:
    explicit ExportSettingsForm(QWidget* parent = nullptr);

    // Shows `settings`; the look row appears only when a look title is given.
    void setValue(const ExportSettings& settings, const std::optional<QString>& lookTitle);
    const ExportSettings& settings() const { return settings_; }

    // The sentence under the form: what the format is good for, and that RAW files are
    // exported from their embedded preview.
    static QString note(const ExportSettings& settings);
    // The quality as the whole percentage shown beside the slider.
    static int qualityPercent(double quality);

    // The long-edge choices after "Full Size".
    static constexpr std::array<qint64, 4> longEdges{4096, 3072, 2048, 1600};

signals:
    void settingsChanged(const ExportSettings& settings);

private:
    void change(const std::function<void(ExportSettings&)>& edit);

    ExportSettings settings_;
    std::optional<QString> lookTitle_;
    QFormLayout* rows_;
    SegmentedControl* format_;
    SegmentedControl* bitDepth_;
    QWidget* qualityRow_;
    QSlider* quality_;
    QLabel* qualityValue_;
    QComboBox* size_;
    QCheckBox* appliesLook_;
    QCheckBox* keepsLocation_;
};

}  // namespace sorvela
