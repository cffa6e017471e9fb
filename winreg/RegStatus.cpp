/*
 * Gives each status its sentence, which RegistryDatabase puts before the path and detail of an
 * error, or keeps alone where there is no detail.
 */
#include "RegStatus.h"

QString regStatusText(RegStatus status)
{
    // Without a default label, compilers that check enum switches can point out a status added
    // without a sentence.
    switch (status) {
    // RegistryDatabase::record() does not use this sentence: it stores an empty error text on
    // success.
    case RegStatus::Success:
        return QStringLiteral("The operation completed successfully.");
    case RegStatus::FileNotFound:
        return QStringLiteral("The system was unable to find the specified registry key or value.");
    case RegStatus::AccessDenied:
        return QStringLiteral("Access is denied.");
    case RegStatus::InvalidHandle:
        return QStringLiteral("The handle is invalid.");
    case RegStatus::InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case RegStatus::MoreData:
        return QStringLiteral("More data is available.");
    case RegStatus::BadDb:
        return QStringLiteral("The configuration registry database is corrupt.");
    case RegStatus::CantOpen:
        return QStringLiteral("The configuration registry database could not be opened.");
    case RegStatus::CantRead:
        return QStringLiteral("The configuration registry database could not be read.");
    case RegStatus::CantWrite:
        return QStringLiteral("The configuration registry database could not be written.");
    case RegStatus::KeyDeleted:
        return QStringLiteral("Illegal operation attempted on a registry key that has been marked "
                              "for deletion.");
    }
    // Reached only by a number that matches no enumerator: 5000 cast to RegStatus gives "Registry
    // error 5000."
    return QStringLiteral("Registry error %1.").arg(int(status));
}
