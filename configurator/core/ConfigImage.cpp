#include "ConfigImage.h"

bool BuildConfigurationImage(const Workspace &, QByteArray *image, QString *)
{
    image->clear(); // not built yet
    return true;
}

bool WriteConfigurationFile(const Workspace &, const QByteArray &, QString *)
{
    return true; // not built yet
}
