#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace sorvela {

class AnalyticsSwitch;
class UserDefaults;

// The settings window's content: four preferences, each written to the user defaults
// the moment it changes so that the parts reading the same key follow at once, and a
// button that opens the support window.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 460;
    static inline const QList<int> shareLongEdges{1024, 2048, 3072, 4096};

    explicit SettingsView(QWidget* parent = nullptr);
    SettingsView(UserDefaults& defaults, AnalyticsSwitch& analytics, QWidget* parent = nullptr);

    QComboBox* cardDeletePicker() const { return cardDelete_; }
    QComboBox* shareSizePicker() const { return shareSize_; }
    QCheckBox* gridInfoToggle() const { return gridInfo_; }
    QCheckBox* usageToggle() const { return usage_; }
    QPushButton* supportButton() const { return support_; }

signals:
    // "Buy Me a Coffee…" was pressed.
    void supportRequested();

private:
    void showStoredValues();
    void setSharesUsage(bool on);

    UserDefaults& defaults_;
    AnalyticsSwitch& analytics_;
    QComboBox* cardDelete_;
    QComboBox* shareSize_;
    QCheckBox* gridInfo_;
    QCheckBox* usage_;
    QPushButton* support_;
};

}  // namespace sorvela
