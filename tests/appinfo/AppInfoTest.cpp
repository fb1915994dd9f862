/*
 * Checks the version text built from the short version and build number, and the HTML about
 * credits that name the maker and link the support page.
 */
#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "utilities/AppInfo.h"

namespace sorvela {
namespace {

TEST(AppInfo, VersionTextMarksMissingPartsWithAQuestionMark) {
    struct Case {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        const char* expected;
    };
    // Each missing part becomes a question mark in its own place.
    const Case cases[] = {
        {"1.4", "27", "1.4 (27)"},
        {"1.4", std::nullopt, "1.4 (?)"},
        {std::nullopt, std::nullopt, "? (?)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppInfo::versionText(c.shortVersion, c.build), c.expected);
    }
    // The live version starts with the build's version, followed by the build number in
    // parentheses.
    EXPECT_TRUE(AppInfo::version().startsWith(QString(buildinfo::version) + " ("))
        << AppInfo::version().toStdString();
}

TEST(AppInfo, CreditsNameTheMakerAndLinkTheSupportPage) {
    const QString credits = AppInfo::aboutCredits();
    EXPECT_TRUE(credits.contains("Made by " + AppInfo::makerName()));
    EXPECT_TRUE(credits.contains("href=\"" + AppInfo::supportURL().toString() + "\""));
    EXPECT_TRUE(credits.contains(">" + AppInfo::supportAddress() + "</a>"));
}

}  // namespace
}  // namespace sorvela
