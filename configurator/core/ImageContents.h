#pragma once
#include "ImageLayout.h"

#include <QByteArray>
#include <QString>
#include <vector>

// A configuration image read by its layout: every value with its place, the
// explanation, the comparison of two images.
namespace ImageLayout {

// One value of an image, where it lies and what it holds.
struct Value {
    Section section;
    int record; // 1-based for receive, send and timer records; 0 otherwise
    int field;  // index into fields(section)
    int offset; // absolute offset in the image
    uint32_t value;
};

// An image read into its values. Refuses, with the byte offset, an image
// whose header or sections do not fit together.
struct Contents {
    std::vector<Value> values; // in image order
    int receiveCount = 0, sendCount = 0, timerCount = 0;
    bool hasParameters = false;
    int size = 0;

    const Value *find(Section s, int record, int field) const;
    uint32_t get(Section s, int record, int field) const; // 0 when absent
};
bool parse(const QByteArray &image, Contents *contents, QString *error);

// Reads an image file (a regular file, at most kMaxImageSize bytes: a
// larger one is refused unread); false with the reason naming the file.
bool readFile(const QString &path, QByteArray *image, QString *error);

// --explain-image: "section,record,field,offset,size,value", one line a field.
QByteArray explainCsv(const Contents &contents);

// One field in which two images differ. A record only one image has shows an
// empty value for the other.
struct Difference {
    Section section;
    int record;
    QString field;
    QString projectValue, imageValue;
};
std::vector<Difference> compare(const Contents &project, const Contents &image);
// "section,record,field,project,image" lines for the differences.
QByteArray differencesCsv(const std::vector<Difference> &differences);

} // namespace ImageLayout
