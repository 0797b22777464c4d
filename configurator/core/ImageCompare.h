#pragma once
#include "ProjectDocuments.h"

#include <QByteArray>
#include <QString>

// Whether an image (a file, or one read from the device) is a project's: the
// project's image built as --image builds it (the size check first), then
// compared field by field.
namespace ImageCompare {

struct Result {
    int differences = 0;
    // "section,record,field,project,image" lines, then "The image differs from
    // this project in N fields."; empty when the images are the same.
    QString report;
};

// false with the reason when the project or the image cannot be read.
bool withProject(ProjectDocuments &docs, const QByteArray &image, Result *result, QString *error);

} // namespace ImageCompare
