#pragma once
#include <QUrl>

// The maker's web page, opened in the user's default browser.
namespace WebLink {
inline constexpr const char *kHost = "www.corvane.example";
QUrl makerPage(); // https://<host>/HOME/default.asp?frompg=SW40918
void open();
} // namespace WebLink
