#pragma once

#include <QString>

// Who makes the program and where users find help: shared by the tray menu and the backup notes.
namespace ProductInfo {

inline const QString kMakerName = QStringLiteral("Orvinta工作室");
inline const QString kHomePage = QStringLiteral("https://www.orvinta.example/");
inline const QString kShopName = QStringLiteral("Orvinta淘宝店");
inline const QString kShopPage = QStringLiteral("https://shop.orvinta.example/");
inline const QString kUserGuidePage = QStringLiteral("https://www.orvinta.example/guide/");
inline const QString kDownloadPage = QStringLiteral("https://www.orvinta.example/download/");
inline const QString kSupportName = QStringLiteral("Orvinta在线客服");

} // namespace ProductInfo
