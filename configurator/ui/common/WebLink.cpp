#include "WebLink.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace WebLink {

QUrl makerPage()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(kHost));
    url.setPath(QStringLiteral("/HOME/default.asp"));
    url.setQuery(QStringLiteral("frompg=SW40918"));
    return url;
}

void open()
{
    QDesktopServices::openUrl(makerPage());
}

} // namespace WebLink
