// The body of a contact message as the support receives it, shared by the
// tests of its composition and of the window that sends it.
#pragma once

#include <QString>

namespace qvr::test {

inline QString ContactBody(const QString& date, const QString& time, const QString& id, const QString& email,
                           const QString& name, const QString& messageEntry)
{
    return QStringLiteral("Quiver Vault Reserve\r\n"
                          "standard edition\r\n"
                          "\r\n"
                          "version 1.0.0.0\r\n"
                          "--------------------------------------\r\n"
                          "\r\n"
                          "Date: %1\r\n"
                          "Time: %2 ms\r\n"
                          "\r\n"
                          "CONTACT INFORMATION:\r\n"
                          "\r\n"
                          "USER ID: \t\t%3\r\n"
                          "USER E-MAIL: \t%4\r\n"
                          "USER \u041D\u0410\u041C\u0415: \t\t%5\r\n"
                          "\r\n"
                          "MESSAGE:\r\n"
                          "\r\n")
               .arg(date, time, id, email, name)
        + messageEntry + QStringLiteral("\r\n");
}

} // namespace qvr::test
