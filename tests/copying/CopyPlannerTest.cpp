#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "models/FileURL.h"
#include "platform/FileSystemError.h"
#include "platform/Texts.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "ScopedMounts.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using Action = CopyService::Plan::Action;

// A card and a destination in one temporary folder.
class CopyPlannerTest : public ::testing::Test {
protected:
    QString card(const QString& relative) const { return root_.filePath("card/" + relative); }
    QString destination(const QString& relative = {}) const {
        return relative.isEmpty() ? root_.filePath("out") : root_.filePath("out/" + relative);
    }

    PhotoItem photo(const QString& relative, const QByteArray& bytes,
                    std::optional<QDateTime> created = std::nullopt) const {
        test::writeFile(card(relative), bytes);
        return PhotoItem{card(relative), bytes.size(), created};
    }

    QList<CopyService::Plan> plan(const QList<PhotoItem>& items, bool dated = false,
                                  std::optional<CopyService::Export> request = std::nullopt) const {
        return CopyService().planNow(items, destination(), root_.filePath("card"), dated, request);
    }

    static QStringList names(const QList<CopyService::Plan>& plans, const QString& folder) {
        QStringList result;
        for (const auto& plan : plans) {
            result.append(QDir(folder).relativeFilePath(plan.destination));
        }
        return result;
    }

    QTemporaryDir root_;
};

// Every file under `folder`, a line each, with what tells a rewrite: its bytes (by their
// digest), inode and modification time.
std::string snapshot(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat facts {};
        ::lstat(QFile::encodeName(path).constData(), &facts);
        entries.append(QStringLiteral("%1 %2 %3.%4 %5")
                           .arg(path)
                           .arg(facts.st_ino)
                           .arg(facts.st_mtim.tv_sec)
                           .arg(facts.st_mtim.tv_nsec)
                           .arg(S_ISREG(facts.st_mode)
                                    ? QString::fromLatin1(
                                          QCryptographicHash::hash(test::readFile(path),
                                                                   QCryptographicHash::Sha256)
                                              .toHex())
                                    : QString()));
    }
    entries.sort();
    return entries.join(u'\n').toStdString();
}

// A destination to try a job into, and whether it must be refused as one inside the
// folder copied from.
struct DestinationCase {
    QString destination;
    std::optional<QString> source;
    bool refused;
    bool dated = false;
    bool needsMount = false;
};

// Plans a job of `shot` into the case's destination and runs it as the app would, with the
// shot rated. The folder copied from is left as it was either way; a refusal says so in
// the words every refusal of a destination inside it uses.
void expectJobInto(const DestinationCase& c, const PhotoItem& shot, const QString& sidecar) {
    SCOPED_TRACE(c.destination.toStdString());
    const std::string before = c.source ? snapshot(*c.source) : std::string();
    try {
        const auto plans =
            CopyService().planNow({shot}, c.destination, c.source, c.dated, std::nullopt);
        EXPECT_FALSE(c.refused);
        EXPECT_TRUE(QFileInfo(c.destination).isDir());
        const auto report =
            CopyService()
                .copy(plans, c.destination, {{sidecar, *Rating::fromRawValue(5)}}, {})
                .result();
        EXPECT_TRUE(report.failures.isEmpty());
    } catch (const CopyService::CopyError& error) {
        EXPECT_TRUE(c.refused);
        EXPECT_EQ(error.kind(), CopyService::CopyError::Kind::destinationInsideSource);
        EXPECT_EQ(error.description(),
                  "Choose a destination outside the folder you're copying from.");
    }
    if (c.source) {
        EXPECT_EQ(snapshot(*c.source), before) << "written into the folder copied from";
    }
}

// A job into the folder it copies from finds every photo already there and rates the
// card's own sidecars: a card formatted after such a "copy" loses every photo. Links and
// other mounts lead there by other paths, of the card or of a folder on it, and so does
// a ".." after a folder still to be made, which leads back to where a link starts.
TEST_F(CopyPlannerTest, RefusesADestinationInsideTheSource) {
    const QString cardFolder = root_.filePath("card");
    const PhotoItem shot = photo("IMG_0001.CR3", "raw");
    test::writeFile(card("IMG_0001.xmp"), XMPService::emptyPacket());
    QDir().mkpath(card("DCIM"));
    QDir().mkpath(root_.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(cardFolder, root_.filePath("toCard")));
    ASSERT_TRUE(QFile::link(card("DCIM"), root_.filePath("toDCIM")));
    ASSERT_TRUE(QFile::link(root_.filePath("elsewhere"), root_.filePath("toElsewhere")));
    // The shot is undated: it goes into "Undated", here a link to the card.
    QDir().mkpath(root_.filePath("dated"));
    ASSERT_TRUE(QFile::link(cardFolder, root_.filePath("dated/Undated")));
    QDir().mkpath(root_.filePath("cardboard"));
    const test::BindMount bound(cardFolder, root_.filePath("bound"));
    // As an fstab, systemd or container entry mounts a folder of the card elsewhere.
    const test::BindMount boundDCIM(card("DCIM"), root_.filePath("boundDCIM"));
    const test::BindMount boundBeside(root_.filePath("cardboard"),
                                      root_.filePath("boundCardboard"));

    const DestinationCase cases[] = {
        {cardFolder, cardFolder, true},
        {cardFolder + "/DCIM/out", cardFolder, true},
        {cardFolder + "/./DCIM/../out", cardFolder, true},
        {root_.filePath("toCard"), cardFolder, true},
        {root_.filePath("toCard/out"), cardFolder, true},
        {root_.filePath("toDCIM"), cardFolder, true},
        {root_.filePath("toDCIM/out"), cardFolder, true},
        {root_.filePath("missing/../toCard/new"), cardFolder, true},
        {root_.filePath("missing/deeper/../../toDCIM/new"), cardFolder, true},
        {root_.filePath("dated"), cardFolder, true, true},
        {root_.filePath("bound"), cardFolder, true, false, true},
        {root_.filePath("bound/out"), cardFolder, true, false, true},
        {root_.filePath("boundDCIM"), cardFolder, true, false, true},
        {root_.filePath("boundDCIM/out"), cardFolder, true, false, true},
        {root_.filePath("boundCardboard"), cardFolder, false, false, true},
        {root_.path(), cardFolder, false},
        {root_.filePath("cardboard"), cardFolder, false},
        {root_.filePath("toElsewhere"), cardFolder, false},
        {cardFolder + "/DCIM/out2", std::nullopt, false},
    };
    QStringList notRun;
    for (const DestinationCase& c : cases) {
        if (c.needsMount && !(bound.skipReason() + boundDCIM.skipReason() +
                              boundBeside.skipReason()).empty()) {
            notRun.append(c.destination);
            continue;
        }
        expectJobInto(c, shot, card("IMG_0001.xmp"));
    }
    if (!notRun.isEmpty()) {
        GTEST_SKIP() << "not run for " << notRun.join(", ").toStdString() << ": "
                     << bound.skipReason();
    }
}

// An overlay shows a folder's files as its own, and a disk image stored as a file keeps
// all that is written into it in that file: on either, a destination can be the card in
// another guise, even with no link or mount of the card on its way. Found "already there"
// on an overlay of the card, a photo would be on the card alone.
TEST_F(CopyPlannerTest, RefusesAnOverlayOrDiskImageOfTheSource) {
    const QString cardFolder = root_.filePath("card");
    const PhotoItem shot = photo("IMG_0001.CR3", "raw");
    test::writeFile(card("IMG_0001.xmp"), XMPService::emptyPacket());
    const PhotoItem inDCIM = photo("DCIM/IMG_0002.CR3", "raw");
    // Names with what the mount table and the overlay escape in them.
    const QString oddFolder = card("odd, na:me\\ x");
    test::writeFile(oddFolder + "/IMG_0001.CR3", "raw");
    const QString beside = root_.filePath("beside");
    QDir().mkpath(beside);
    const auto layer = [&](const QString& name) { return root_.filePath("layers/" + name); };

    const test::OverlayMount overCard({cardFolder}, layer("1u"), layer("1w"),
                                      root_.filePath("overCard"));
    const test::OverlayMount overOdd({beside, oddFolder}, layer("2u"), layer("2w"),
                                     root_.filePath("overOdd"));
    const test::OverlayMount writingOnCard({beside}, card("upper"), card("work"),
                                           root_.filePath("writingOnCard"));
    const test::OverlayMount overBeside({beside}, layer("3u"), layer("3w"),
                                        root_.filePath("overBeside"));
    const test::DiskImageMount cardImage(card("disk.img"), root_.filePath("cardImage"));
    const test::DiskImageMount otherImage(root_.filePath("other.img"),
                                          root_.filePath("otherImage"));
    for (const std::string& reason :
         {overCard.skipReason(), overOdd.skipReason(), writingOnCard.skipReason(),
          overBeside.skipReason(), cardImage.skipReason(), otherImage.skipReason()}) {
        if (!reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }

    const DestinationCase cases[] = {
        {root_.filePath("overCard"), cardFolder, true},
        {root_.filePath("overCard/DCIM/new"), cardFolder, true},
        {root_.filePath("overOdd"), cardFolder, true},
        {root_.filePath("writingOnCard"), cardFolder, true},
        {root_.filePath("cardImage"), cardFolder, true},
        {root_.filePath("cardImage/new"), cardFolder, true},
        {root_.filePath("overBeside"), cardFolder, false},
        {root_.filePath("otherImage"), cardFolder, false},
    };
    for (const DestinationCase& c : cases) {
        expectJobInto(c, shot, card("IMG_0001.xmp"));
    }
    // What the job reads stays as it was, though the card around it may change: an image
    // or an overlay's folders on the card outside the folder copied from are another
    // folder of the card, as a destination there is.
    const DestinationCase besideTheSource[] = {
        {root_.filePath("cardImage"), card("DCIM"), false},
        {root_.filePath("writingOnCard"), card("DCIM"), false},
        {root_.filePath("overCard/elsewhere"), card("DCIM"), false},
    };
    for (const DestinationCase& c : besideTheSource) {
        expectJobInto(c, inDCIM, {});
    }
}

TEST_F(CopyPlannerTest, NamesEveryOutputWithoutCollisions) {
    test::writeFile(destination("OTHER.CR3"), QByteArray(10, 'a'));
    test::writeFile(destination("SAME.CR3"), QByteArray(10, 'b'));
    test::writeFile(destination("SAMESIZE.CR3"), QByteArray(100'000, 'c'));
    test::writeFile(destination("EMPTY.JPG"), {});
    QByteArray differentTail(100'000, 'c');
    differentTail[99'999] = 'z';
    // An earlier copy damaged in the middle, far from both ends.
    QByteArray damaged(400'000, 'm');
    test::writeFile(destination("MIDDLE.CR3"), damaged);
    QByteArray whole = damaged;
    whole[200'000] = 'w';

    const QList<PhotoItem> items{
        photo("A/IMG_0001.CR3", "one"),
        photo("B/IMG_0001.CR3", "two"),
        photo("A/A.JPG", "upper"),
        photo("B/a.jpg", "lower"),
        photo("A/OTHER.CR3", QByteArray(11, 'a')),
        photo("A/SAME.CR3", QByteArray(10, 'b')),
        photo("A/SAMESIZE.CR3", differentTail),
        photo("A/EMPTY.JPG", {}),
        photo("A/MIDDLE.CR3", whole),
    };
    const auto plans = plan(items);
    EXPECT_EQ(names(plans, destination()),
              QStringList({"IMG_0001.CR3", "IMG_0001-1.CR3", "A.JPG", "a-1.jpg", "OTHER-1.CR3",
                           "SAME.CR3", "SAMESIZE-1.CR3", "EMPTY.JPG", "MIDDLE-1.CR3"}));
    const QList<Action> actions{Action::copy, Action::copy, Action::copy,         Action::copy,
                                Action::copy, Action::skipExisting, Action::copy, Action::skipExisting,
                                Action::copy};
    for (qsizetype i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i].action, actions[i]) << i;
        EXPECT_EQ(plans[i].source, items[i].url);
        EXPECT_EQ(plans[i].size, items[i].fileSize);
    }
    // Nothing of the plan is written yet.
    EXPECT_FALSE(QFileInfo::exists(destination("IMG_0001.CR3")));
}

TEST_F(CopyPlannerTest, CopyingAgainSkipsWhatIsAlreadyThere) {
    const QList<PhotoItem> items{photo("A/IMG_1.CR3", QByteArray(200'000, 'r')),
                                 photo("B/IMG_1.CR3", QByteArray(200'000, 's')),
                                 photo("A/IMG_2.JPG", "jpeg")};
    const auto first = plan(items);
    for (const auto& plan : first) {
        ASSERT_TRUE(QFile::copy(plan.source, plan.destination));
    }
    const auto again = plan(items);
    EXPECT_EQ(names(again, destination()), names(first, destination()));
    for (const auto& plan : again) {
        EXPECT_EQ(plan.action, Action::skipExisting) << plan.destination.toStdString();
    }
    // Skipped files need no space at all.
    EXPECT_NO_THROW(
        CopyService([](const QString&) { return qint64(0); })
            .planNow(items, destination(), std::nullopt, false, std::nullopt));
}

TEST_F(CopyPlannerTest, SortsShotsIntoDateFoldersByTheirEarliestFile) {
    const QDateTime may10(QDate(2024, 5, 10), QTime(12, 0));
    const QDateTime may9(QDate(2024, 5, 9), QTime(23, 30));
    const PhotoItem raw = photo("IMG_1.CR3", "raw", may10);
    const PhotoItem jpeg = photo("IMG_1.JPG", "jpeg", may9);
    const PhotoItem undated = photo("IMG_2.JPG", "jpeg");
    const PhotoItem later = photo("IMG_3.MOV", "video", may10);

    const auto both = plan({raw, jpeg, undated, later}, true);
    EXPECT_EQ(names(both, destination()),
              QStringList({"2024-05-09/IMG_1.CR3", "2024-05-09/IMG_1.JPG", "Undated/IMG_2.JPG",
                           "2024-05-10/IMG_3.MOV"}));
    EXPECT_TRUE(QFileInfo(destination("Undated")).isDir());

    const auto rawOnly = plan({raw}, true);
    EXPECT_EQ(names(rawOnly, destination()), QStringList({"2024-05-10/IMG_1.CR3"}));
}

TEST_F(CopyPlannerTest, ExportsOneImagePerShotNamedForTheFormat) {
    const PhotoItem raw = photo("IMG_1.CR3", "raw");
    const PhotoItem rawJpeg = photo("IMG_1.JPG", "jpeg");
    const PhotoItem jpeg = photo("IMG_2.JPG", "jpeg");
    const PhotoItem heif = photo("IMG_2.HEIC", "heif");
    const PhotoItem video = photo("IMG_3.MOV", "video");
    const PhotoItem videoJpeg = photo("IMG_3.jpg", "jpeg");
    const PhotoItem onlyVideo = photo("IMG_4.MP4", "video");
    test::writeFile(destination("IMG_2.heic"), "already here");

    CopyService::Export request;
    request.settings.format = ExportSettings::Format::heif;
    const auto plans =
        plan({rawJpeg, jpeg, video, heif, raw, videoJpeg, onlyVideo}, false, request);
    ASSERT_EQ(plans.size(), 3);
    EXPECT_EQ(plans[0].source, raw.url);
    EXPECT_EQ(plans[1].source, jpeg.url);
    EXPECT_EQ(plans[2].source, videoJpeg.url);
    EXPECT_EQ(names(plans, destination()),
              QStringList({"IMG_1.heic", "IMG_2-1.heic", "IMG_3.heic"}));
    for (const auto& plan : plans) {
        EXPECT_EQ(plan.action, Action::render);
        EXPECT_EQ(plan.settings, request.settings);
        EXPECT_FALSE(plan.isRaw);
        EXPECT_FALSE(plan.sourceSidecar);
        EXPECT_FALSE(plan.preset);
    }
    EXPECT_EQ(request.title(), "HEIF");
}

TEST_F(CopyPlannerTest, ExportsCarryEachPhotosLookOnlyWhenAsked) {
    const DevelopPreset film(QStringLiteral("film.xmp"), QStringLiteral("Film"), std::nullopt,
                             {{QStringLiteral("Exposure2012"), 0.5}});
    const PhotoItem first = photo("IMG_1.JPG", "one");
    const PhotoItem second = photo("IMG_2.JPG", "two");
    LightAdjustments brighter;
    brighter.set(LightAdjustments::Slider::exposure, 1.0);
    const ExportLook look(film, {{FileURL::sidecarURL(second.url), brighter}});

    CopyService::Export request{look, {}};
    request.settings.appliesLook = true;
    const auto plans = plan({first, second}, false, request);
    ASSERT_EQ(plans.size(), 2);
    ASSERT_TRUE(plans[0].preset);
    EXPECT_EQ(plans[0].preset->revision(), film.revision());
    ASSERT_TRUE(plans[1].preset);
    EXPECT_NE(plans[1].preset->revision(), film.revision());
    EXPECT_TRUE(plans[1].preset->adjustments());
    EXPECT_EQ(request.title(), "JPEG with " + look.title() + " applied");
    EXPECT_TRUE(look.title().contains("Film"));

    request.settings.appliesLook = false;
    for (const auto& plan : plan({first, second}, false, request)) {
        EXPECT_FALSE(plan.preset);
    }
    EXPECT_EQ(request.title(), "JPEG");
    EXPECT_EQ((CopyService::Export{std::nullopt, request.settings}.title()), "JPEG");
}

TEST_F(CopyPlannerTest, ChecksFreeSpaceWithTheFormatsFactor) {
    const qint64 total = 100'000'000;
    const QList<PhotoItem> items{{card("IMG_1.CR3"), total / 2, std::nullopt},
                                 {card("IMG_2.CR3"), total / 2, std::nullopt}};
    struct Case {
        std::optional<ExportSettings::Format> format;
        bool uses16Bit;
        qint64 needed;
    };
    const Case cases[] = {
        {std::nullopt, false, total},
        {ExportSettings::Format::jpeg, true, total},
        {ExportSettings::Format::heif, false, total},
        {ExportSettings::Format::png, false, total * 5 / 2},
        {ExportSettings::Format::png, true, total * 5},
    };
    for (const Case& c : cases) {
        std::optional<CopyService::Export> request;
        if (c.format) {
            request = CopyService::Export{};
            request->settings.format = *c.format;
            request->settings.uses16Bit = c.uses16Bit;
        }
        const QString out = destination(QString::number(c.needed) + (c.uses16Bit ? "w" : ""));
        auto planWith = [&](qint64 available) {
            return CopyService([available](const QString&) { return available; })
                .planNow(items, out, std::nullopt, false, request);
        };
        EXPECT_EQ(planWith(c.needed).size(), 2);
        try {
            planWith(c.needed - 1);
            ADD_FAILURE() << "one byte short passed for " << c.needed;
        } catch (const CopyService::CopyError& error) {
            EXPECT_EQ(error.kind(), CopyService::CopyError::Kind::notEnoughSpace);
            EXPECT_EQ(error.needed(), c.needed);
            EXPECT_EQ(error.available(), c.needed - 1);
            EXPECT_EQ(error.description(),
                      "Not enough space: " + Texts::byteCount(c.needed) + " needed, " +
                          Texts::byteCount(c.needed - 1) + " available.");
        }
    }
    // An unknown capacity means no check.
    EXPECT_NO_THROW(CopyService([](const QString&) { return std::optional<qint64>(); })
                        .planNow(items, destination(), std::nullopt, false, std::nullopt));
    // The real volume is read too: an absurd job does not fit.
    const QList<PhotoItem> huge{{card("IMG_9.CR3"), qint64(1) << 61, std::nullopt}};
    EXPECT_THROW(CopyService().planNow(huge, destination(), std::nullopt, false, std::nullopt),
                 CopyService::CopyError);
}

TEST_F(CopyPlannerTest, KeepsSidecarNamesApartForDifferentShots) {
    test::writeFile(card("cam/IMG_1234.xmp"), "<x/>");
    const PhotoItem camera = photo("cam/IMG_1234.CR3", "camera raw");
    const PhotoItem cameraJpeg = photo("cam/IMG_1234.JPG", "camera jpeg");
    const PhotoItem phone = photo("phone/IMG_1234.DNG", "phone raw");
    const PhotoItem phoneJpeg = photo("phone/IMG_1234.jpg", "phone jpeg");

    const PhotoItem phoneHeif = photo("phone/IMG_1234.HEIC", "phone heif");
    // A sidecar already at the destination belongs to a photo copied earlier.
    test::writeFile(destination("IMG_9.xmp"), "<x/>");
    const PhotoItem nine = photo("cam/IMG_9.CR3", "nine");
    const PhotoItem nineJpeg = photo("cam/IMG_9.JPG", "nine jpeg");

    const auto plans = plan({camera, cameraJpeg, phone, phoneJpeg, phoneHeif, nine, nineJpeg});
    // The files of one shot keep one base name, so that they pair up again.
    EXPECT_EQ(names(plans, destination()),
              QStringList({"IMG_1234.CR3", "IMG_1234.JPG", "IMG_1234-1.DNG", "IMG_1234-1.jpg",
                           "IMG_1234-1.HEIC", "IMG_9-1.CR3", "IMG_9-1.JPG"}));
    EXPECT_TRUE(plans[0].isRaw);
    EXPECT_EQ(plans[0].sourceSidecar, card("cam/IMG_1234.xmp"));
    EXPECT_FALSE(plans[1].isRaw);
    EXPECT_FALSE(plans[1].sourceSidecar);
    EXPECT_TRUE(plans[2].isRaw);
    EXPECT_FALSE(plans[2].sourceSidecar);
}

// What already stands at the destination decides names: a copy that is already there is
// skipped even when its shot cannot keep one base name, and a RAW file never joins
// another shot's RAW file or sidecar under one base name, whether or not it brings a
// sidecar itself.
TEST_F(CopyPlannerTest, SkipsWhatIsThereAndKeepsOtherShotsBaseNamesApart) {
    struct Case {
        const char* what;
        QList<std::pair<QString, QByteArray>> atDestination;  // name, bytes
        QList<std::pair<QString, QByteArray>> onCard;
        QList<std::pair<QString, Action>> planned;  // destination, action, in card order
    };
    const QByteArray sidecar = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const QList<Case> cases{
        {"the shot's JPEG name is another photo's",
         {{"IMG_1.CR3", "raw one"}, {"IMG_1.JPG", "another photo"}},
         {{"IMG_1.CR3", "raw one"}, {"IMG_1.JPG", "jpeg one"}},
         {{"IMG_1.CR3", Action::skipExisting}, {"IMG_1-1.JPG", Action::copy}}},
        {"another shot's RAW file without a sidecar holds the base name",
         {{"IMG_2.DNG", "a phone's raw"}},
         {{"IMG_2.CR3", "raw two"}},
         {{"IMG_2-1.CR3", Action::copy}}},
        {"the shot's own two RAW files were copied before",
         {{"IMG_3.CR3", "raw three"}, {"IMG_3.DNG", "dng three"}},
         {{"IMG_3.CR3", "raw three"}, {"IMG_3.DNG", "dng three"}},
         {{"IMG_3.CR3", Action::skipExisting}, {"IMG_3.DNG", Action::skipExisting}}},
        {"a sidecar alone that is a copy of the shot's own",
         {{"IMG_4.xmp", sidecar}},
         {{"IMG_4.CR3", "raw four"}, {"IMG_4.xmp", sidecar}, {"IMG_4.JPG", "jpeg four"}},
         {{"IMG_4.CR3", Action::copy}, {"IMG_4.JPG", Action::copy}}},
        {"a sidecar alone with other bytes",
         {{"IMG_5.xmp", sidecar + " "}},
         {{"IMG_5.CR3", "raw five"}, {"IMG_5.xmp", sidecar}},
         {{"IMG_5-1.CR3", Action::copy}}},
        {"the photo itself stands beside another shot's RAW file",
         {{"IMG_6.CR3", "raw six"}, {"IMG_6.NEF", "another camera's"}},
         {{"IMG_6.CR3", "raw six"}},
         {{"IMG_6-1.CR3", Action::copy}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : c.atDestination) {
            test::writeFile(destination(name), bytes);
        }
        QList<PhotoItem> items;
        for (const auto& [name, bytes] : c.onCard) {
            const PhotoItem item = photo(name, bytes);
            if (!name.endsWith(".xmp")) {
                items.append(item);
            }
        }
        const auto plans = plan(items);
        ASSERT_EQ(plans.size(), c.planned.size());
        for (qsizetype i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(plans[i].destination, destination(c.planned[i].first));
            EXPECT_EQ(plans[i].action, c.planned[i].second) << c.planned[i].first.toStdString();
        }
    }
}

TEST_F(CopyPlannerTest, AFolderThatCannotBeMadeFailsWithTheSystemsReason) {
    test::writeFile(destination(), "a file where the folder should be");
    try {
        plan({photo("IMG_1.JPG", "x")});
        ADD_FAILURE() << "planned into a file";
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.description().contains("out")) << error.description().toStdString();
    }
}

}  // namespace
}  // namespace sorvela
