/*
 * Fixed lookup tables that translate the metadata library's tag names into the names the metadata
 * views use. Each function builds its table on its first call as a function-local static, which
 * C++ initializes exactly once even when several threads call at the same time. Each returns a
 * reference to a heap object that is never deleted. Nothing changes a table after it is built, so
 * readers share the tables without a lock.
 */
#include "platform/ImagePropertyNames.h"

namespace sorvela::ImagePropertyNames {

// Keys are the library's spelling and values the views' spelling, so "SubSecTime" is given as
// "SubsecTime". A tag with no entry has no other name here.
const QHash<QString, QString>& exifRenames() {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QHash<QString, QString>& renames = *new QHash<QString, QString>{
        {"FlashpixVersion", "FlashPixVersion"},
        {"FocalLengthIn35mmFilm", "FocalLenIn35mmFilm"},
        {"SubSecTime", "SubsecTime"},
        {"SubSecTimeOriginal", "SubsecTimeOriginal"},
        {"SubSecTimeDigitized", "SubsecTimeDigitized"},
        {"SubjectDistanceRange", "SubjectDistRange"},
        {"GPSVersionID", "GPSVersion"},
        {"GPSDifferential", "Differental"},
    };
    return renames;
}

// The names here are in the views' spelling. "GPSVersion" is the renamed form of "GPSVersionID",
// so a tag is checked here only after exifRenames has been applied.
const QSet<QString>& listTags() {
    static const QSet<QString>& tags = *new QSet<QString>{
        "ISOSpeedRatings", "SubjectArea", "LensSpecification", "SubjectLocation", "GPSVersion"};
    return tags;
}

// This table is only a membership test; unlike the maps, these names carry no rename.
const QSet<QString>& tiffTags() {
    static const QSet<QString>& tags = *new QSet<QString>{
        "Compression",  "PhotometricInterpretation", "DocumentName", "ImageDescription",
        "Make",         "Model",                     "Orientation",  "XResolution",
        "YResolution",  "ResolutionUnit",            "Software",     "TransferFunction",
        "DateTime",     "Artist",                    "HostComputer", "Copyright",
        "WhitePoint",   "PrimaryChromaticities",     "TileWidth",    "TileLength"};
    return tags;
}

// Both makers' serial numbers map to "SerialNumber", so different maker notes fill the same key of
// the auxiliary block.
const QHash<QString, QString>& makerNoteAuxTags() {
    static const QHash<QString, QString>& tags = *new QHash<QString, QString>{
        {"Canon.LensModel", "LensModel"},   {"Canon.SerialNumber", "SerialNumber"},
        {"Canon.OwnerName", "OwnerName"},   {"Canon.FirmwareVersion", "Firmware"},
        {"Canon.FileNumber", "ImageNumber"}, {"Nikon3.SerialNumber", "SerialNumber"},
        {"Nikon3.Lens", "LensInfo"},
    };
    return tags;
}

// Keys are the names looked up and values are the dataset names handed to the views, so "Caption"
// gives "Caption/Abstract" and "Byline" gives "By-line". Many entries map to themselves.
const QHash<QString, QString>& iptcNames() {
    static const QHash<QString, QString>& names = *new QHash<QString, QString>{
        {"ObjectName", "ObjectName"},
        {"Keywords", "Keywords"},
        {"Caption", "Caption/Abstract"},
        {"Byline", "By-line"},
        {"BylineTitle", "By-lineTitle"},
        {"Copyright", "CopyrightNotice"},
        {"City", "City"},
        {"SubLocation", "Sub-location"},
        {"ProvinceState", "Province/State"},
        {"CountryCode", "Country/PrimaryLocationCode"},
        {"CountryName", "Country/PrimaryLocationName"},
        {"DateCreated", "DateCreated"},
        {"TimeCreated", "TimeCreated"},
        {"DigitizationDate", "DigitalCreationDate"},
        {"DigitizationTime", "DigitalCreationTime"},
        {"Credit", "Credit"},
        {"Source", "Source"},
        {"Headline", "Headline"},
        {"Writer", "Writer/Editor"},
        {"SpecialInstructions", "SpecialInstructions"},
        {"Program", "OriginatingProgram"},
        {"ProgramVersion", "ProgramVersion"},
        {"Category", "Category"},
        {"SuppCategory", "SupplementalCategory"},
        {"Urgency", "Urgency"},
        {"TransmissionReference", "OriginalTransmissionReference"},
        {"Contact", "Contact"},
        {"Language", "LanguageIdentifier"},
        {"EditStatus", "EditStatus"},
        {"FixtureId", "FixtureIdentifier"},
        {"ReleaseDate", "ReleaseDate"},
        {"ReleaseTime", "ReleaseTime"},
        {"ExpirationDate", "ExpirationDate"},
        {"ExpirationTime", "ExpirationTime"},
        {"ActionAdvised", "ActionAdvised"},
        {"ImageType", "ImageType"},
        {"ImageOrientation", "ImageOrientation"},
        {"ObjectCycle", "ObjectCycle"},
        {"LocationCode", "ContentLocationCode"},
        {"LocationName", "ContentLocationName"},
        {"SubjectReference", "SubjectReference"},
    };
    return names;
}

// This set holds the value side of iptcNames ("SupplementalCategory", not "SuppCategory"), so a
// dataset is tested here only after its name is translated.
const QSet<QString>& iptcRepeatable() {
    static const QSet<QString>& names = *new QSet<QString>{
        "Keywords", "SupplementalCategory", "Contact", "SubjectReference", "ContentLocationCode",
        "ContentLocationName"};
    return names;
}

}  // namespace sorvela::ImagePropertyNames
