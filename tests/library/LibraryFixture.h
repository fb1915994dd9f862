#pragma once

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela::test {

// What the library asked of the desktop.
struct DesktopRecord {
    QStringList folderPanelStarts;
    std::optional<QString> folderPanelAnswer;
    int beeps = 0;
};

// A library over a user-defaults file of its own and recording desktop fakes. The
// volume list is the machine's real one unless a test hands out listings itself.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.json"));
    }

    void TearDown() override {
        model_.reset();
        // Let cancelled scans finish before the next test starts.
        waitUntil([] { return false; }, 20);
    }

    LibraryDesktop recordingDesktop() {
        LibraryDesktop desktop;
        desktop.chooseFolder = [record = record_](const QString& start) {
            record->folderPanelStarts.append(start);
            return record->folderPanelAnswer;
        };
        desktop.beep = [record = record_] { ++record->beeps; };
        return desktop;
    }

    LibraryViewModel& makeModel() { return makeModel(recordingDesktop()); }
    LibraryViewModel& makeModel(LibraryDesktop desktop) {
        model_ = std::make_unique<LibraryViewModel>(std::move(desktop), defaults_.get());
        return *model_;
    }

    // A folder inside the test's temporary folder, made on disk.
    QString folder(const QString& relative) const {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(path);
        return path;
    }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Sets the source and waits for its scan to publish.
    void openAndWait(LibraryViewModel& model, const QString& source) {
        model.setSourceURL(source);
        ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }, 20000)) << "scan never ended";
    }

    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::shared_ptr<DesktopRecord> record_ = std::make_shared<DesktopRecord>();
    std::unique_ptr<LibraryViewModel> model_;
};

// An XMP sidecar holding a rating, as a camera program writes it.
inline QByteArray sidecarRated(int rating) {
    return QByteArray(
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
               "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"") +
           QByteArray::number(rating) + "\"/></rdf:RDF></x:xmpmeta>\n";
}

// A photo record with a chosen size and creation date; no file behind it.
inline PhotoItem photo(const QString& url, qint64 size = 1000,
                       std::optional<QDateTime> created = std::nullopt) {
    return PhotoItem{url, size, std::move(created)};
}

inline QStringList fileNames(const QList<PhotoItem>& items) {
    QStringList names;
    for (const PhotoItem& item : items) {
        names.append(item.url.section(u'/', -1));
    }
    return names;
}

inline QStringList urls(const QList<PhotoItem>& items) {
    QStringList list;
    for (const PhotoItem& item : items) {
        list.append(item.url);
    }
    return list;
}

}  // namespace sorvela::test
