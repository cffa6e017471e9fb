#pragma once

#include <QString>

// The names Vandrel speaks to: the service, its topics, items and execute prefix.
namespace ServiceNames
{
inline const QString service = QStringLiteral("CI-V Commander");
inline const QString uiTopic = QStringLiteral("CIV_CommanderUI");
inline const QString serverTopic = QStringLiteral("DDEServer");
inline const QString freqItem = QStringLiteral("FreqDisplay");
inline const QString modeItem = QStringLiteral("RadioMode");
inline const QString sMeterItem = QStringLiteral("RadioSMeter");
inline const QString sMeterStringItem = QStringLiteral("RadioSMeterString");
inline const QString commandItem = QStringLiteral("DDECommand");
} // namespace ServiceNames
