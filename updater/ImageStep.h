#pragma once
// The image step's plain parts: which file, region and read-back name each
// image uses, the comparison and the progress value.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace ImageStep {

// The codes of the "FIRMWARE" and "PROJECT" status lines.
enum Code {
    NotUsed = 0,          // the image is not written in this run
    Waiting = 1,          // written later in the sequence
    Written = 2,          // "OK"
    Writing = 3,
    Reading = 4,          // the read-back
    Failed = 5,
    DiffersAfterRead = 6, // the read-back differs from the file
    FileMissing = 7,
};

struct Image {
    int region;         // link region: 0 firmware, 1 project
    QString source;     // the file to write
    QString folder;     // where the read-back goes, with its trailing separator
    QString prefix;     // read-back name prefix
};
Image firmware(const QString &firmFile);
Image project(const QString &binDir);

// Folder part of a path, up to and including its last separator ("/" or "\");
// empty when there is none.
QString folderOf(const QString &path);

// folder + prefix + year month day hour minute second millisecond + ".b79",
// each number decimal without leading zeros.
QString readBackName(const QString &folder, const QString &prefix, const QDateTime &when);

// True when every byte of the image file equals the read-back's byte at the
// same position. Always deletes the read-back file.
bool CompareFiles(const QString &imagePath, const QString &readBackPath);

// Progress bar value 0..100 from the link's addresses.
int progress(uint32_t cur, uint32_t start, uint32_t end);

} // namespace ImageStep
