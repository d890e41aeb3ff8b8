#pragma once
// Certificates a test makes for itself with the openssl command, in a temporary folder:
// an authority of its own ("ca.pem"), and server certificates with their keys
// (NAME.pem, NAME.key): "good", signed by that authority for 127.0.0.1 and localhost;
// "other", signed by it for another host; "self", for 127.0.0.1 but signed by nobody
// but itself.
#include <QString>
#include <QTemporaryDir>

namespace hh::testing {

class TestCertificates {
public:
    TestCertificates();

    // False when openssl failed; the files are then incomplete.
    bool made() const { return made_; }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    bool signed_by_ca(const QString& name, const QString& alt);

    QTemporaryDir dir_;
    bool made_ = false;
};

} // namespace hh::testing
