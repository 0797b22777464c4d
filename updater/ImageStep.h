#pragma once
// The image step's plain parts: which file, region and read-back name each
// image uses, the comparison and the progress value.
#include <QDateTime>
#include <QString>
#include <QStringList>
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

// Where the firmware is looked for, in order: the file as given (the
// workspace's MASTER folder, relative to the working folder when relative),
// then the same name in the MASTER folder beside the program. Duplicates
// dropped.
QStringList firmwareCandidates(const QString &firmFile, const QString &programDir);
// The firmware image from the first candidate that is a file; its read-back
// still goes beside firmFile (the program's own folder may not be writable).
// Empty source when there is none.
Image findFirmware(const QString &firmFile, const QString &programDir);
// "Firmware NAME not found in FOLDER[ nor in FOLDER]", folders as the
// platform writes them.
QString firmwareNotFound(const QString &firmFile, const QString &programDir);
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
