#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sorvela {

struct Environment;
struct VolumeInfo;

// The left column of a main window: the mounted cards, the other volumes and the recent
// folders, each a click away from being the source, with an eject button on each card
// and, at the bottom, the app's version and a button to the support window. It keeps
// nothing: the rows and the selection are read from the library on every change.
class SourceSidebar : public QWidget {
    Q_OBJECT

public:
    enum Role { urlRole = Qt::UserRole + 1, kindRole };
    enum class RowKind { section, card, volume, recentFolder };

    explicit SourceSidebar(Environment& environment, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    // The row of a card, volume or recent folder; none when it is not listed.
    QTreeWidgetItem* row(const QString& url) const;
    QStringList sectionTitles() const;
    // The URL of the selected row; empty when nothing is selected.
    QString selectedURL() const;
    // The actions of a row's context menu (the menu is built for each request).
    QList<QAction*> contextActions(QTreeWidgetItem* item, QObject* owner);
    QPushButton* versionButton() const { return version_; }
    QToolButton* supportButton() const { return support_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateSelection();
    void chooseLater(QTreeWidgetItem* item);
    void choose(const QString& url);
    QTreeWidgetItem* addSection(const QString& title);
    void addVolumeRow(QTreeWidgetItem* section, const VolumeInfo& volume);
    QWidget* makeFooter();

    Environment& environment_;
    QTreeWidget* list_;
    QPushButton* version_ = nullptr;
    QToolButton* support_ = nullptr;
    bool updating_ = false;
};

}  // namespace sorvela
