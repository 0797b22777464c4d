/*
 * Parses the project's freshly built image and the given one through the same layout tables, then
 * turns their differing fields into a count and a CSV report.
 */
#include "ImageCompare.h"
#include "ConfigImage.h"
#include "ImageContents.h"
#include "ProjectSize.h"

namespace ImageCompare {

bool withProject(ProjectDocuments &docs, const QByteArray &image, Result *result, QString *error)
{
    QString why;
    QByteArray built;
    ImageLayout::Contents own, other;
    // The chain stops at the first failure, so later steps never work on refused input and *result
    // keeps its old content.
    if (!CheckProjectSize(docs, &why) || !BuildConfigurationImage(docs, &built, &why)
        || !ImageLayout::parse(built, &own, &why) || !ImageLayout::parse(image, &other, &why)) {
        if (error)
            *error = why;
        return false;
    }
    const std::vector<ImageLayout::Difference> diff = ImageLayout::compare(own, other);
    *result = Result();
    result->differences = int(diff.size());
    if (!diff.empty())
        result->report = QString::fromUtf8(ImageLayout::differencesCsv(diff))
            + QStringLiteral("The image differs from this project in %1 %2.\n")
                  .arg(diff.size())
                  .arg(diff.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"));
    return true;
}

} // namespace ImageCompare
