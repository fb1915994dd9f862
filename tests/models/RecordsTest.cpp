/*
 * Checks the value types that describe photo files and volumes: how a media kind follows from a
 * file extension, that ratings stay within zero to five, how FileURL cleans paths, tests
 * containment and names sidecars, how PhotoItem equality differs from its identity, and how
 * VolumeInfo picks a source folder. Each test runs a table of cases through one call and reports
 * the failing input beside the expectation. Only the volume test touches the disk, and only inside
 * a temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "models/PhotoItem.h"
#include "models/Rating.h"
#include "models/VolumeInfo.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(MediaKind, KindComesFromTheExtensionInAnyCase) {
    // Matching ignores letter case but needs the bare extension: a leading dot (".jpg") or an
    // extra letter ("jpgx", "m2tsx") gives no kind. Image types outside the four sets, such as tif
    // and png, also give none.
    const std::pair<QString, std::optional<MediaKind>> cases[] = {
        {"CR3", MediaKind::raw},     {"Cr3", MediaKind::raw},     {"cr3", MediaKind::raw},
        {"3fr", MediaKind::raw},     {"DNG", MediaKind::raw},     {"JPG", MediaKind::jpeg},
        {"jpeg", MediaKind::jpeg},   {"HIF", MediaKind::heif},    {"heic", MediaKind::heif},
        {"M2TS", MediaKind::video},  {"mov", MediaKind::video},   {"tif", std::nullopt},
        {"png", std::nullopt},       {"xmp", std::nullopt},       {"", std::nullopt},
        {"jpgx", std::nullopt},      {"m2tsx", std::nullopt},     {".jpg", std::nullopt},
    };
    for (const auto& [extension, kind] : cases) {
        EXPECT_EQ(MediaKinds::fromExtension(extension), kind) << extension.toStdString();
    }
    // Only the last path component's extension counts. "/p/trip.mov/notes" has a folder named like
    // a video, but its last component has no extension, so it has no kind.
    EXPECT_EQ(MediaKinds::ofPath(u"/p/IMG_0001.NEF"), MediaKind::raw);
    EXPECT_EQ(MediaKinds::ofPath(u"/p/trip.mov/notes"), std::nullopt);
}

TEST(MediaKind, ExtensionSetsAreDisjointAndComplete) {
    // The set sizes are pinned, so adding or dropping an extension means updating these counts.
    EXPECT_EQ(MediaKinds::rawExtensions().size(), 19);
    EXPECT_EQ(MediaKinds::jpegExtensions().size(), 2);
    EXPECT_EQ(MediaKinds::heifExtensions().size(), 3);
    EXPECT_EQ(MediaKinds::videoExtensions().size(), 6);
    QSet<QString> all = MediaKinds::rawExtensions();
    all.unite(MediaKinds::jpegExtensions())
        .unite(MediaKinds::heifExtensions())
        .unite(MediaKinds::videoExtensions());
    // The union is as large as the sum of the four sets only if no extension sits in two of them,
    // so no extension can map to two kinds.
    EXPECT_EQ(all.size(), 19 + 2 + 3 + 6);
}

TEST(Rating, OnlyZeroToFiveExist) {
    // Values just outside 0 to 5 and values far outside are both refused.
    for (const qint64 value : {-1LL, 6LL, -6LL, 100LL}) {
        EXPECT_FALSE(Rating::fromRawValue(value)) << value;
    }
    // Each of 0 to 5 round-trips through rawValue, and ratings order by their value.
    for (qint64 value = 0; value <= 5; ++value) {
        ASSERT_TRUE(Rating::fromRawValue(value));
        EXPECT_EQ(Rating::fromRawValue(value)->rawValue(), value);
    }
    EXPECT_LT(*Rating::fromRawValue(2), *Rating::fromRawValue(3));
    EXPECT_EQ(Rating().rawValue(), 0);
}

TEST(FileURL, ContainmentComparesWholeStandardisedComponents) {
    struct Case {
        const char* inner;
        const char* outer;
        bool contained;
    };
    // Paths are standardised first and then compared component by component. "/Volumes/CARD2" is
    // not inside "/Volumes/CARD", though its string starts with it. ".." is applied before the
    // test, so "DCIM/../x" stays inside but "DCIM/../../x" leaves. A case difference breaks
    // containment. A decomposed "e" plus combining accent matches the precomposed letter. Climbing
    // past the root stops there, so the long "../../.." path ends back inside CARD.
    const Case cases[] = {
        {"/Volumes/CARD/DCIM/100MSDCF", "/Volumes/CARD", true},
        {"/Volumes/CARD", "/Volumes/CARD", true},
        {"/Volumes/CARD2", "/Volumes/CARD", false},
        {"/Volumes/CARD", "/Volumes/CARD/DCIM", false},
        {"/Volumes/CARD/DCIM/../x", "/Volumes/CARD", true},
        {"/Volumes/CARD/DCIM/../../x", "/Volumes/CARD", false},
        {"/Volumes//CARD/./DCIM/", "/Volumes/CARD/", true},
        {"/Volumes/card/DCIM", "/Volumes/CARD", false},
        {"/media/Cafe\u0301/DCIM", "/media/Caf\u00e9", true},
        {"/anything", "/", true},
        {"/Volumes/CARD/../../../Volumes/CARD/x", "/Volumes/CARD", true},
        {"/..", "/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileURL::isContained(QString::fromUtf8(c.inner), QString::fromUtf8(c.outer)),
                  c.contained)
            << c.inner << " in " << c.outer;
    }
}

// Cases show lexical cleaning: "." and empty components and a trailing slash are dropped, and ".."
// removes the previous component. ".." at the root stays at the root, so "/../x" becomes "/x".
TEST(FileURL, StandardisingCleansComponentsWithoutResolvingLinks) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/./b/", "/a/b"}, {"//a//b", "/a/b"}, {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},     {"/..", "/"},       {"/", "/"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FileURL::standardized(path), QString(expected)) << path;
    }
}

// Only the last extension is replaced, with "xmp", in the same folder. "a.b.NEF" gives "a.b.xmp",
// and a CR3 and a JPG with the same stem share one sidecar. A dot in a folder name is not an
// extension, so "/p.d/IMG" gets ".xmp" appended.
TEST(FileURL, PairKeyIsTheSidecarBesideThePhoto) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/IMG_0001.CR3", "/p/IMG_0001.xmp"},
        {"/p/IMG_0001.JPG", "/p/IMG_0001.xmp"},
        {"/p/a.b.NEF", "/p/a.b.xmp"},
        {"/q/IMG_0001.CR3", "/q/IMG_0001.xmp"},
        {"/p.d/IMG", "/p.d/IMG.xmp"},
    };
    for (const auto& [photo, sidecar] : cases) {
        EXPECT_EQ(FileURL::sidecarURL(QString(photo)), QString(sidecar)) << photo;
    }
}

TEST(PhotoItem, EqualityCoversEveryFieldButIdentityIsTheURL) {
    const QDateTime date(QDate(2024, 5, 17), QTime(9, 0), Qt::UTC);
    const PhotoItem small{"/p/IMG_0001.JPG", 10, date};
    const PhotoItem large{"/p/IMG_0001.JPG", 11, date};
    const PhotoItem undated{"/p/IMG_0001.JPG", 10, std::nullopt};
    // Size and date both take part in equality, while id depends on the URL alone.
    EXPECT_NE(small, large);
    EXPECT_NE(small, undated);
    EXPECT_EQ(small.id(), large.id());
    EXPECT_EQ(small, (PhotoItem{"/p/IMG_0001.JPG", 10, date}));
    // Equal items must hash alike so they can share QSet and QHash keys.
    EXPECT_EQ(qHash(small), qHash(PhotoItem{"/p/IMG_0001.JPG", 10, date}));
}

TEST(VolumeInfo, PreferredSourceIsTheDCIMEntryWhenThereIsOne) {
    // Four roots: one with a DCIM folder, one without, one where DCIM is a regular file, and one
    // where DCIM is a dangling link.
    QTemporaryDir dir;
    const QString withFolder = dir.filePath("withFolder");
    const QString without = dir.filePath("without");
    const QString withFile = dir.filePath("withFile");
    const QString withDanglingLink = dir.filePath("withDanglingLink");
    QDir().mkpath(withFolder + "/DCIM");
    QDir().mkpath(without + "/PRIVATE");
    test::writeFile(withFile + "/DCIM", "not a folder");
    QDir().mkpath(withDanglingLink);
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), withDanglingLink + "/DCIM"));

    // The expectations show that an existing DCIM entry is chosen even when it is a file. A
    // dangling link counts as absent, and the root itself is used.
    const std::pair<QString, QString> cases[] = {
        {withFolder, withFolder + "/DCIM"},
        {without, without},
        {withFile, withFile + "/DCIM"},
        {withDanglingLink, withDanglingLink},
    };
    for (const auto& [root, expected] : cases) {
        // Only the root varies; the other fields are fixed because they play no part in choosing
        // the source.
        const VolumeInfo volume{root, "CARD", true, std::nullopt, std::nullopt};
        EXPECT_EQ(volume.preferredSourceURL(), expected);
    }
}

}  // namespace
}  // namespace sorvela
